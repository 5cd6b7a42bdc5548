#include "front/core/owner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace front::core {
namespace {

namespace dispatch = platform::dispatch;

class OwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dispatch::adopt_main_thread());
    owner().set_log([this](std::string_view line) {
      std::lock_guard lock(m);
      logged.emplace_back(line);
    });
  }
  void TearDown() override { owner().set_log(nullptr); }
  static Owner& owner() { return Owner::shared(); }
  std::mutex m;
  std::vector<std::string> logged;
};

TEST_F(OwnerTest, TheOwnerThreadIsNamedAndHasItsStack) {
  std::string name;
  std::size_t stack = 0;
  owner().perform_void([&] {
    name = dispatch::current_thread_name();
    stack = dispatch::current_stack_size();
  });
  EXPECT_EQ(name, "loram.owner");
  EXPECT_GE(stack, kOwnerStackBytes);
  EXPECT_NE(owner().thread(), std::this_thread::get_id());
}

TEST_F(OwnerTest, CallsOnTheOwnerThreadRunInline) {
  std::vector<int> order;
  owner().perform_void([&] {
    order.push_back(1);
    auto before = owner().ticket();
    int inner = owner().perform<int>([&] { return order.push_back(2), 7; }, [] { return -1; });
    EXPECT_EQ(inner, 7);
    EXPECT_EQ(owner().ticket(), before);  // nothing was queued
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(OwnerTest, JobsFromOtherThreadsRunInOrderAndOnlyOnTheOwner) {
  std::vector<int> seen;
  std::atomic<int> off_owner{0};
  std::thread producer([&] {
    for (int i = 0; i < 200; ++i) {
      owner().post([&, i] {
        if (!owner().on_owner_thread()) ++off_owner;
        seen.push_back(i);
      });
      if (i % 50 == 0) owner().perform_void([&] { seen.push_back(-1); });
    }
  });
  producer.join();
  owner().perform_void([] {});  // after every job queued before it
  std::vector<int> posted;
  for (int v : seen)
    if (v >= 0) posted.push_back(v);
  ASSERT_EQ(posted.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(posted[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(off_owner, 0);
  // The synchronous calls kept their place among the posts of the same thread.
  EXPECT_EQ(seen[1], -1);  // after job 0, before job 1
}

TEST_F(OwnerTest, MainCallsAreServedWhileTheMainThreadWaits) {
  bool ran_on_main = false;
  bool pending_inside = false;
  int refused_answer = 0;
  owner().perform_void([&] {
    owner().on_main([&] {
      ran_on_main = dispatch::is_main_thread();
      pending_inside = owner().main_call_pending();
      refused_answer = owner().perform<int>([] { return 1; }, [] { return -1; });
    });
  });
  EXPECT_TRUE(ran_on_main);
  EXPECT_TRUE(pending_inside);
  EXPECT_FALSE(owner().main_call_pending());
  EXPECT_EQ(refused_answer, -1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], kRefusedCallLine);
}

TEST_F(OwnerTest, PutOffCallsRunRightAfterTheCurrentJob) {
  std::vector<std::string> order;
  owner().perform_void([&] {
    owner().post([&] { order.push_back("queued earlier"); });
    owner().on_main([&] {
      owner().perform_or_later([&] { order.push_back("put off"); });
      order.push_back("main call returned");
    });
    order.push_back("job ends");
  });
  owner().perform_void([] {});
  EXPECT_EQ(order, (std::vector<std::string>{"main call returned", "job ends", "put off", "queued earlier"}));
  EXPECT_TRUE(logged.empty());
}

TEST_F(OwnerTest, AMainCallWhileTheMainThreadIsNotWaitingRunsFromTheMainQueue) {
  std::atomic<bool> served{false};
  std::thread poster([&] {
    owner().post([&] { owner().on_main([&] { served = dispatch::is_main_thread(); }); });
  });
  poster.join();
  for (int i = 0; i < 2000 && !served; ++i) dispatch::wait_and_drain_main_queue(0.01);
  EXPECT_TRUE(served);
  owner().perform_void([] {});
  dispatch::drain_main_queue();  // the stale block of a call already served does nothing
}

TEST_F(OwnerTest, SynchronousCallsReuseOneWakeSemaphore) {
  owner().perform_void([] {});
  auto before = owner().wake_semaphores_created();
  for (int i = 0; i < 3; ++i) owner().perform_void([] {});
  EXPECT_EQ(owner().wake_semaphores_created(), before);
}

TEST_F(OwnerTest, TicketsCountCountedJobs) {
  std::binary_semaphore gate(0);
  owner().post([&] { gate.acquire(); });  // keeps later jobs queued
  auto t0 = owner().ticket();
  owner().post([] {});
  EXPECT_EQ(owner().ticket(), t0 + 1);
  owner().post([] {}, /*counted=*/false);
  EXPECT_EQ(owner().ticket(), t0 + 1);
  gate.release();
  owner().perform_void([] {});
  EXPECT_EQ(owner().ticket(), t0 + 2);  // the synchronous call counted; taking jobs changed nothing
}

TEST_F(OwnerTest, TrimmingTheStackKeepsTheThreadWorking) {
  owner().trim_stack();
  EXPECT_EQ(owner().perform<int>([] { return 3; }, [] { return 0; }), 3);
}

}  // namespace
}  // namespace front::core
