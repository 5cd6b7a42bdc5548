#include "runner/turn/frame_waits.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/turn/turn.h"

namespace runner {
namespace {

struct FrameWork : TurnWork {
  std::vector<std::string> log;
  std::uint32_t yield_after = 0;  // yields once this many timers ran
  TurnResult run_timer(Runtime& rt, const OwnedTimer& t) override {
    log.push_back(fmt::format("{}@{}", t.id, rt.runner->turn.clock));
    return std::optional<TurnOutput>{TurnOutput{0, ""}};
  }
  TurnResult deliver_clock_waiter(Runtime&, std::string_view) override { return std::optional<TurnOutput>{}; }
  bool yields_to_host(Runtime&, std::uint64_t) override {
    return yield_after != 0 && log.size() == yield_after;
  }
};

struct FrameWaitsTest : ::testing::Test {
  std::shared_ptr<FrameWork> work = std::make_shared<FrameWork>();
  std::unique_ptr<Runtime> rt;
  void SetUp() override {
    auto made = create_runtime(RunnerSetup{}, work);
    ASSERT_TRUE(made.has_value());
    rt = std::move(*made);
    // Three instances of row 2 made in order 5, 6, 7 (ids not in that
    // order), one of row 1.
    std::uint32_t ids[] = {30, 10, 20};
    for (std::uint64_t seq = 5; seq <= 7; ++seq) rt->timers.arm(frame_timer(ids[seq - 5], 2, seq));
    rt->timers.arm(frame_timer(40, 1, 9));
  }
  void TearDown() override { drop_runtime(std::move(rt)); }
  static OwnedTimer frame_timer(std::uint32_t id, std::uint32_t row, std::uint64_t seq) {
    OwnedTimer t;
    t.id = id;
    t.due = 0;
    t.frame_timer = true;
    t.frame_wait = true;
    t.plan_row = row;
    t.sequence = seq;
    t.handle = id * 100;
    return t;
  }
};

TEST_F(FrameWaitsTest, RunsWaitingTimersByRowThenSequenceOneFrameLater) {
  auto out = run_timer_waits(*rt, 1000);
  EXPECT_EQ(work->log, (std::vector<std::string>{"40@1000", "30@1000", "10@1000", "20@1000"}));
  EXPECT_EQ(out.fired.size(), 4u);
  EXPECT_EQ(rt->timers.find(30)->due, 1016.6666666666666);
  EXPECT_TRUE(rt->timers.find(30)->frame_fired);
  EXPECT_FALSE(rt->frame_batch);
}

TEST_F(FrameWaitsTest, SameTimeContinuesAfterAYieldAndANewTimeRebuilds) {
  work->yield_after = 2;
  auto out = run_timer_wait_step(*rt, kTurnItemLimit, 1000);
  EXPECT_TRUE(out.yielded_to_host);
  EXPECT_EQ(rt->frame_batch->entries.size(), 2u);
  work->yield_after = 0;
  run_timer_wait_step(*rt, kTurnItemLimit, 1000);
  EXPECT_EQ(work->log, (std::vector<std::string>{"40@1000", "30@1000", "10@1000", "20@1000"}));

  work->log.clear();
  work->yield_after = 1;
  run_timer_wait_step(*rt, kTurnItemLimit, 2000);
  work->yield_after = 0;
  // A dropped instance and a re-made one are skipped.
  rt->timers.disarm(10);
  auto remade = frame_timer(20, 2, 8);
  remade.handle = 1;
  rt->timers.arm(remade);
  run_timer_wait_step(*rt, kTurnItemLimit, 2000);
  EXPECT_EQ(work->log, (std::vector<std::string>{"40@2000", "30@2000"}));
  // A new time builds a fresh batch from what waits now.
  run_timer_wait_step(*rt, kTurnItemLimit, 2100);
  EXPECT_EQ(work->log, (std::vector<std::string>{"40@2000", "30@2000", "40@2100", "30@2100", "20@2100"}));
}

TEST_F(FrameWaitsTest, RefusalsBudgetAndAClockBehind) {
  rt->runner->turn.clock = 500;
  auto out = run_timer_wait_step(*rt, 2, 400);  // the clock stays, the batch runs
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->kind, TurnError::Kind::TimerFireLimit);
  EXPECT_EQ(work->log, (std::vector<std::string>{"40@500", "30@500"}));
  EXPECT_EQ(rt->frame_batch->entries.size(), 2u);
  EXPECT_EQ(run_timer_waits(*rt, std::numeric_limits<double>::infinity()).error->kind,
            TurnError::Kind::NonFiniteClock);
  EXPECT_EQ(rt->frame_batch->entries.size(), 2u);  // kept
  rt->runner->turn.poisoned = true;
  EXPECT_EQ(run_timer_waits(*rt, 400).error->kind, TurnError::Kind::Poisoned);
}

TEST_F(FrameWaitsTest, FrameTimerHoldKeepsFrameTimersOutOfTheTurn) {
  OwnedTimer plain;
  plain.id = 1;
  plain.due = 3;
  rt->timers.arm(plain);
  rt->frame_timer_hold = true;
  boot_runtime(*rt, 0);
  std::get<TurnOutcome>(advance_entry(*rt, 0, 10));
  EXPECT_EQ(work->log, std::vector<std::string>{"1@3"});
}

}  // namespace
}  // namespace runner
