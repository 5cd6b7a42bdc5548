#include "front/inline/text_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace front::inline_text {
namespace {

// A gate the jobs wait at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int arrived = 0;
  void pass() {
    std::unique_lock g(m);
    ++arrived;
    cv.notify_all();
    cv.wait(g, [&] { return open; });
  }
  void wait_for(int n) {
    std::unique_lock g(m);
    cv.wait(g, [&] { return arrived >= n; });
  }
  void release() {
    std::lock_guard g(m);
    open = true;
    cv.notify_all();
  }
};

TEST(TextQueue, AtMostItsConcurrencyRunsAtOnce) {
  TextQueue q("loram.text", 2, 64);
  Gate gate;
  std::atomic<int> running{0}, most{0}, done{0};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(q.add([&] {
      int now = ++running;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      gate.pass();
      --running;
      ++done;
    }));
  }
  gate.wait_for(2);
  EXPECT_EQ(q.pending(), 4u);  // two are held at the gate, the rest wait
  gate.release();
  gate.wait_for(6);
  EXPECT_EQ(q.stop(), 0u);
  EXPECT_EQ(done.load(), 6);
  EXPECT_EQ(most.load(), 2);
}

TEST(TextQueue, BoundedAndStoppable) {
  TextQueue q("bounded", 1, 2);
  Gate gate;
  ASSERT_TRUE(q.add([&] { gate.pass(); }));
  gate.wait_for(1);
  EXPECT_TRUE(q.add([] {}));
  EXPECT_TRUE(q.add([] { throw std::runtime_error("never runs"); }));
  EXPECT_FALSE(q.add([] {}));  // full: refused, not run
  EXPECT_FALSE(q.add(nullptr));
  gate.release();
  // The running job finishes; what has not started is dropped.
  std::size_t dropped = q.stop();
  EXPECT_LE(dropped, 2u);
  EXPECT_EQ(q.stop(), 0u);
  EXPECT_FALSE(q.add([] {}));
}

TEST(TextQueue, AThrowingJobDoesNotStopTheWorker) {
  TextQueue q("throws", 1, 8);
  Gate gate;
  ASSERT_TRUE(q.add([] { throw std::runtime_error("bad raster"); }));
  ASSERT_TRUE(q.add([&] { gate.pass(); }));
  gate.wait_for(1);
  gate.release();
  q.stop();
  EXPECT_EQ(q.failed(), 1u);
  EXPECT_EQ(TextQueue::shared().name(), "loram.text");
  EXPECT_EQ(TextQueue::shared().concurrency(), 2u);
}

}  // namespace
}  // namespace front::inline_text
