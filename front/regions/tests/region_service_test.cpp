#include "front/regions/region_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace front::regions {
namespace {

using Kind = RegionAnswer::Kind;

// A perform that records the jobs it ran, keeps a layout per shape id and can
// be held at its start until the test lets it go.
struct Worker {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::uint64_t> ran;
  bool hold = false;
  int running = 0;

  RegionService::Perform perform() {
    return [this](const RegionJob& job, std::uint64_t, RegionWorkerState& state) {
      std::unique_lock guard(lock);
      ++running;
      changed.notify_all();
      changed.wait(guard, [&] { return !hold; });
      --running;
      ran.push_back(job.id);
      state.layouts[job.id] = std::make_shared<int>(1);
      return RegionAnswer{Kind::shape, job, {}};
    };
  }
  void wait_running() {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return running > 0; }));
  }
  void release() {
    std::lock_guard guard(lock);
    hold = false;
    changed.notify_all();
  }
  std::vector<std::uint64_t> jobs() {
    std::lock_guard guard(lock);
    return ran;
  }
};

class RegionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::dispatch::adopt_main_thread()); }
  void TearDown() override {
    queue.stop();
    platform::dispatch::drain_main_queue();
  }
  std::shared_ptr<RegionService> make() {
    return RegionService::make({}, {}, [this](RegionAnswer a) { delivered.push_back(a.job.id); }, worker.perform(),
                               queue);
  }
  // Drains the main queue until `done` holds; fails after a generous wait.
  void settle(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the service never settled";
      platform::dispatch::wait_and_drain_main_queue(0.005);
    }
  }
  void settle_idle(const std::shared_ptr<RegionService>& s) {
    settle([&] { return !s->active() && queue.pending() == 0; });
  }

  inline_text::TextQueue queue{"regions-test", 2, 8};
  Worker worker;
  std::vector<std::uint64_t> delivered;
};

TEST_F(RegionServiceTest, SubmissionsWhileAJobRunsCoalesceToTheNewest) {
  auto service = make();
  worker.hold = true;
  service->submit({RegionJob::Kind::shape, 1, 0});
  worker.wait_running();
  service->submit({RegionJob::Kind::raster, 2, 0});
  service->submit({RegionJob::Kind::selection, 3, 0});
  worker.release();
  settle([&] { return delivered.size() == 2 && !service->active(); });
  EXPECT_EQ(worker.jobs(), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(delivered, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(service->worker_state().layouts.size(), 2u);
}

TEST_F(RegionServiceTest, ClosingDropsTheWorkerStateAndIgnoresEverythingAfter) {
  auto service = make();
  service->set_desired_shape(7, 0);
  service->submit({RegionJob::Kind::shape, 7, 0});
  settle([&] { return delivered.size() == 1; });
  settle_idle(service);
  ASSERT_EQ(service->worker_state().layouts.size(), 1u);

  service->close();
  EXPECT_FALSE(service->desired_shape());
  settle([&] { return service->worker_state().layouts.empty() && queue.pending() == 0; });
  const auto operations = service->stats().operations;
  EXPECT_TRUE(service->active());  // nothing is ever scheduled again
  service->submit({RegionJob::Kind::shape, 8, 0});
  service->retire(7);
  service->reset();
  service->set_desired_shape(8, 0);
  platform::dispatch::wait_and_drain_main_queue(0.02);
  EXPECT_EQ(service->stats().operations, operations);
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_FALSE(service->desired_shape());
}

TEST_F(RegionServiceTest, AnAnswerWaitingWhenTheServiceClosesIsNeverDelivered) {
  auto service = make();
  service->submit({RegionJob::Kind::shape, 1, 0});
  // Waits without draining the main queue, so the answer stays undelivered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!service->answer_waiting()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Closing before the main thread took the answer: the delivery finds nothing.
  {
    RegionServiceLifetime lifetime(service);
  }
  EXPECT_TRUE(service->closed());
  settle([&] { return service->worker_state().layouts.empty() && queue.pending() == 0; });
  platform::dispatch::wait_and_drain_main_queue(0.02);
  EXPECT_TRUE(delivered.empty());
}

TEST_F(RegionServiceTest, AResetDuringAJobDiscardsItsAnswerAndStartsAfresh) {
  auto service = make();
  service->submit({RegionJob::Kind::shape, 1, 0});
  settle([&] { return delivered.size() == 1; });
  settle_idle(service);

  worker.hold = true;
  service->submit({RegionJob::Kind::shape, 2, 0});
  worker.wait_running();
  service->reset();
  EXPECT_EQ(service->epoch(), 1u);
  service->submit({RegionJob::Kind::shape, 3, 0});
  worker.release();
  settle([&] { return delivered.size() == 2; });
  settle_idle(service);
  EXPECT_EQ(delivered, (std::vector<std::uint64_t>{1, 3}));
  // The layouts of the old epoch were dropped before job 3 ran.
  ASSERT_EQ(service->worker_state().layouts.size(), 1u);
  EXPECT_TRUE(service->worker_state().layouts.contains(3));
}

TEST_F(RegionServiceTest, ReleasedArtifactsRetireTheirLayouts) {
  auto service = make();
  service->submit({RegionJob::Kind::shape, 4, 0});
  settle([&] { return delivered.size() == 1; });
  settle_idle(service);
  ASSERT_TRUE(service->worker_state().layouts.contains(4));
  {
    RegionArtifact unknown(99, 1, 0, service);  // no layout: harmless
    RegionArtifact shaped(4, 1, 0, service);
  }
  settle_idle(service);
  EXPECT_TRUE(service->worker_state().layouts.empty());
  EXPECT_EQ(delivered.size(), 1u);  // retiring answers nothing
}

TEST_F(RegionServiceTest, AStoppedQueueLeavesTheServiceIdleNotStuck) {
  auto service = make();
  queue.stop();
  service->submit({RegionJob::Kind::shape, 1, 0});
  EXPECT_FALSE(service->active());
  EXPECT_EQ(service->stats().refusedByQueue, 1u);
  service->submit({RegionJob::Kind::shape, 2, 0});
  EXPECT_EQ(service->stats().refusedByQueue, 2u);
  EXPECT_EQ(service->stats().operations, 0u);
  EXPECT_TRUE(worker.jobs().empty());
  service->close();  // closing a service whose queue is gone returns at once
  EXPECT_TRUE(service->closed());
}

TEST_F(RegionServiceTest, StoppingTheQueueWithTheSessionWaitsForTheRunningJob) {
  auto service = make();
  worker.hold = true;
  service->submit({RegionJob::Kind::shape, 1, 0});
  worker.wait_running();
  std::atomic<bool> stopped = false;
  std::thread session([&] {
    queue.stop();
    stopped = true;
  });
  worker.release();
  session.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(worker.jobs(), (std::vector<std::uint64_t>{1}));
  // The answer still reaches the main thread; the next operation finds the
  // queue stopped and the service goes idle.
  settle([&] { return delivered.size() == 1 && !service->active(); });
  service->close();
}

TEST_F(RegionServiceTest, AFullQueueDoesNotLoseTheWaitingJob) {
  inline_text::TextQueue small("regions-small", 1, 1);
  Worker blocker;
  blocker.hold = true;
  auto busy = RegionService::make({}, {}, {}, blocker.perform(), small);
  auto filler = RegionService::make({}, {}, {}, blocker.perform(), small);
  auto service = RegionService::make({}, {}, [&](RegionAnswer a) { delivered.push_back(a.job.id); },
                                     worker.perform(), small);
  busy->submit({RegionJob::Kind::shape, 1, 0});
  blocker.wait_running();
  filler->submit({RegionJob::Kind::shape, 2, 0});  // takes the one pending place
  service->submit({RegionJob::Kind::shape, 5, 0});
  EXPECT_EQ(service->stats().refusedByQueue, 1u);
  EXPECT_FALSE(service->active());
  blocker.release();
  settle([&] { return small.pending() == 0; });
  service->submit({RegionJob::Kind::shape, 6, 0});
  settle([&] { return delivered.size() == 1; });
  EXPECT_EQ(delivered, (std::vector<std::uint64_t>{6}));
  small.stop();
  platform::dispatch::drain_main_queue();
}

TEST_F(RegionServiceTest, TheShapeCheckpointAbandonsOnceForTheDesiredShape) {
  auto service = make();
  const std::uint64_t epoch = service->epoch();
  const RegionJob six{RegionJob::Kind::shape, 6, 0, 300};
  const RegionJob seven{RegionJob::Kind::shape, 7, 0, 300};
  EXPECT_FALSE(service->should_abandon(six, epoch));  // nothing desired yet
  service->set_desired_shape(7, 0);
  EXPECT_FALSE(service->should_abandon(seven, epoch));
  EXPECT_EQ(service->checkpoint(six, epoch), std::unexpected(RegionShapeCheckpoint::abandoned));
  // Overtaken again before any shape answer: the next shape runs to the end.
  service->set_desired_shape(8, 0);
  EXPECT_TRUE(service->checkpoint(seven, epoch).has_value());
  // A reset allows one abandonment again; an older epoch always stops.
  service->reset();
  EXPECT_TRUE(service->should_abandon(seven, epoch));
  service->set_desired_shape(8, 0);
  EXPECT_TRUE(service->should_abandon(seven, service->epoch()));
  // Measurements never stop early, not even once closed.
  service->close();
  for (double width : {-1.0, -2.0, std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_FALSE(service->should_abandon({RegionJob::Kind::shape, 9, 0, width}, epoch)) << width;
  EXPECT_TRUE(service->should_abandon(seven, service->epoch()));
}

TEST_F(RegionServiceTest, ManyServicesNeverOverlapTheirOwnJobsAndStopWithTheSession) {
  // Each service's perform notes when two of its jobs overlap; answers must
  // come back in submission order and never from before a reset.
  struct Seen {
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    std::vector<std::uint64_t> delivered;
    std::uint64_t reset_at = 0;  // ids up to this one were submitted before the last reset
    bool stale = false;
  };
  constexpr int kServices = 6;
  std::vector<Seen> seen(kServices);
  std::vector<std::shared_ptr<RegionService>> services;
  for (int i = 0; i < kServices; ++i) {
    Seen& mine = seen[i];
    services.push_back(RegionService::make(
        {}, {}, [&mine](RegionAnswer a) {
          if (a.job.id <= mine.reset_at) mine.stale = true;
          mine.delivered.push_back(a.job.id);
        },
        [&mine](const RegionJob& job, std::uint64_t, RegionWorkerState& state) {
          if (mine.inside.fetch_add(1) != 0) mine.overlapped = true;
          state.layouts[job.id % 4] = std::make_shared<int>(0);
          std::this_thread::yield();
          mine.inside.fetch_sub(1);
          return RegionAnswer{Kind::raster, job, {}};
        },
        queue));
  }
  for (std::uint64_t id = 1; id <= 300; ++id) {
    for (int i = 0; i < kServices; ++i) {
      services[i]->submit({RegionJob::Kind::raster, id, 0});
      if (id % 37 == static_cast<std::uint64_t>(i)) {
        services[i]->reset();
        seen[i].reset_at = id;
      }
    }
    platform::dispatch::drain_main_queue();
  }
  services[0]->close();
  queue.stop();
  platform::dispatch::wait_and_drain_main_queue(0.01);
  platform::dispatch::drain_main_queue();
  for (int i = 0; i < kServices; ++i) {
    EXPECT_FALSE(seen[i].overlapped) << i;
    EXPECT_FALSE(seen[i].stale) << i;
    EXPECT_TRUE(std::is_sorted(seen[i].delivered.begin(), seen[i].delivered.end())) << i;
    EXPECT_EQ(std::adjacent_find(seen[i].delivered.begin(), seen[i].delivered.end()), seen[i].delivered.end()) << i;
  }
  // The service stays usable-or-idle after the queue stopped: nothing hangs.
  services[1]->submit({RegionJob::Kind::raster, 1000, 0});
  platform::dispatch::drain_main_queue();
}

}  // namespace
}  // namespace front::regions
