#include "runner/turn/turn.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/turn/clock.h"
#include "runner/turn/lookups.h"

namespace runner {
namespace {

// Records what the turn asked of the commit and request machinery. A timer
// named in `commits` commits (raises the epoch, gives an output); one named
// in `fails` fails; the others run without committing.
struct RecordingWork : TurnWork {
  std::vector<std::string> log;
  std::set<std::uint32_t> commits;
  std::set<std::uint32_t> fails;
  std::function<void(Runtime&)> on_timer;
  TurnResult run_timer(Runtime& rt, const OwnedTimer& t) override {
    log.push_back(fmt::format("timer {} at {}", t.id, rt.runner->turn.clock));
    if (on_timer) on_timer(rt);
    if (fails.contains(t.id)) return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "handler threw"));
    if (!commits.contains(t.id)) return std::optional<TurnOutput>{};
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, fmt::format("t{}", t.id)}};
  }
  TurnResult deliver_clock_waiter(Runtime& rt, std::string_view key) override {
    log.push_back(fmt::format("waiter {} at {}", key, rt.runner->turn.clock));
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, std::string(key)}};
  }
};

struct FixedSource : HostClockSource {
  double value = 0;
  double now() override { return value; }
};

struct TurnTest : ::testing::Test {
  std::shared_ptr<RecordingWork> work = std::make_shared<RecordingWork>();
  std::unique_ptr<Runtime> rt;
  void SetUp() override {
    RunnerSetup setup;
    setup.resource_rows.resize(2);
    auto made = create_runtime(std::move(setup), work);
    ASSERT_TRUE(made.has_value());
    rt = std::move(*made);
    boot_runtime(*rt, 3);
  }
  void TearDown() override { drop_runtime(std::move(rt)); }
  TurnOutcome frame(double t) { return std::get<TurnOutcome>(advance_entry(*rt, 0, t)); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const auto& timed = rt->runner->logs.timed;
    for (std::size_t i = 0; i < timed.size(); ++i) out.push_back(timed.line(i));
    return out;
  }
  void fire_waiter(std::string key) {
    std::lock_guard lock(rt->cells.outbox->mutex);
    rt->cells.outbox->outbox.entries.push_back({3, std::move(key), 0, 0});
    rt->cells.outbox->holds_kind3.store(true);
  }
};

TEST_F(TurnTest, NotBootedRuntimeAnswersEveryModeWithTheFixedReply) {
  auto made = create_runtime(RunnerSetup{}, work);
  ASSERT_TRUE(made.has_value());
  for (std::uint32_t mode : {0u, 1u, 2u, 7u}) {
    auto r = advance_entry(**made, mode, 10);
    ASSERT_TRUE(std::holds_alternative<std::string_view>(r));
    EXPECT_EQ(std::get<std::string_view>(r).size(), 61u);
  }
  EXPECT_EQ((*made)->runner->turn.clock, 0);
  drop_runtime(std::move(*made));
}

TEST_F(TurnTest, TimerFiresAtItsDueTimeAndNotBefore) {
  rt->timers.arm({1, 100, std::nullopt, false});
  work->commits = {1};
  auto a = frame(99);
  EXPECT_TRUE(a.fired.empty());
  EXPECT_EQ(a.clock, 99);
  auto b = frame(150);
  ASSERT_EQ(b.fired.size(), 1u);
  EXPECT_EQ(b.fired[0].second, 100);  // paired with the clock when it ran
  EXPECT_EQ(b.clock, 150);
  EXPECT_EQ(work->log, std::vector<std::string>{"timer 1 at 100"});
  EXPECT_EQ(rt->timers.size(), 0u);
  EXPECT_EQ(lines().back(), "t=150 advance → 1 timer fired, epoch 1");
}

TEST_F(TurnTest, RepeatingTimersRunInDueOrderAndTheLineCountsSilentOnes) {
  rt->timers.arm({2, 30, 50, false});
  rt->timers.arm({1, 10, std::nullopt, false});
  work->commits = {1};
  auto out = frame(100);
  EXPECT_EQ(work->log, (std::vector<std::string>{"timer 1 at 10", "timer 2 at 30", "timer 2 at 80"}));
  EXPECT_EQ(out.fired.size(), 1u);
  EXPECT_EQ(lines().back(), "t=100 advance → 3 timers fired, epoch 1");
  EXPECT_EQ(rt->timers.find(2)->due, 130);
}

TEST_F(TurnTest, UnusableAndBackwardTimes) {
  rt->runner->turn.clock = 50;
  rt->timers.arm({1, 10, std::nullopt, false});
  struct Case {
    double time;
    std::optional<TurnError::Kind> error;
  };
  for (Case c : {Case{std::numeric_limits<double>::infinity(), TurnError::Kind::NonFiniteClock},
                 Case{std::nan(""), TurnError::Kind::NonFiniteClock},
                 Case{9007199254740992.0, TurnError::Kind::ClockOutOfRange}, Case{45, std::nullopt}}) {
    auto out = frame(c.time);
    EXPECT_EQ(out.error ? std::optional(out.error->kind) : std::nullopt, c.error) << c.time;
    EXPECT_EQ(out.clock, 50);
    EXPECT_TRUE(work->log.empty());
  }
  frame(50);  // a turn at the clock runs what is due and leaves the clock
  EXPECT_EQ(work->log.size(), 1u);
  EXPECT_EQ(rt->runner->turn.clock, 50);
}

TEST_F(TurnTest, PoisonedRunnerRefusesEveryTurn) {
  rt->runner->turn.poisoned = true;
  rt->timers.arm({1, 1, std::nullopt, false});
  fire_waiter("w");
  auto out = frame(10);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->kind, TurnError::Kind::Poisoned);
  EXPECT_TRUE(work->log.empty());
}

TEST_F(TurnTest, BudgetStopsAtTheItemLimitAndKeepsTheRestDue) {
  for (std::uint32_t i = 0; i < kTurnItemLimit + 1; ++i) rt->timers.arm({i, 1, std::nullopt, false});
  auto out = frame(5);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(turn_error_text(*out.error), "TimerFireLimit(4096)");
  EXPECT_EQ(rt->timers.size(), 1u);
  EXPECT_EQ(out.clock, 1);  // the clock stays where the last item put it

  rt->step_budget = 1;
  rt->timers.arm({9000, 7, std::nullopt, false});
  out = frame(10);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->kind, TurnError::Kind::TimerFireLimit);
  EXPECT_EQ(rt->step_budget, 0u);
}

TEST_F(TurnTest, FailedTimerEndsTheTurnLoggedWithWhatRanBefore) {
  rt->timers.arm({1, 5, std::nullopt, false});
  rt->timers.arm({2, 6, std::nullopt, false});
  rt->timers.arm({3, 7, std::nullopt, false});
  work->commits = {1};
  work->fails = {2};
  auto out = frame(10);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->text, "handler threw");
  EXPECT_EQ(out.fired.size(), 1u);
  EXPECT_EQ(out.clock, 6);
  EXPECT_EQ(lines().back(), "t=6 timer 2: handler threw");
  EXPECT_NE(rt->timers.find(3), nullptr);
}

TEST_F(TurnTest, UntilRequestStopsAfterTheFirstCommit) {
  rt->timers.arm({1, 5, std::nullopt, false});
  rt->timers.arm({2, 6, std::nullopt, false});
  work->commits = {1, 2};
  auto out = std::get<TurnOutcome>(advance_entry(*rt, 1, 10));
  EXPECT_TRUE(out.stopped_at_commit);
  EXPECT_EQ(out.fired.size(), 1u);
  EXPECT_EQ(out.clock, 5);
}

TEST_F(TurnTest, FiredWaitersAreDrainedInOrderBeforeTheTurn) {
  fire_waiter("a");
  fire_waiter("b");
  rt->timers.arm({1, 5, std::nullopt, false});
  auto out = frame(10);
  EXPECT_EQ(work->log, (std::vector<std::string>{"waiter a at 0", "waiter b at 0", "timer 1 at 5"}));
  EXPECT_EQ(out.fired.size(), 2u);
  EXPECT_FALSE(rt->cells.outbox->holds_kind3.load());
}

TEST_F(TurnTest, UntilRequestWaiterCommitSkipsTheTurn) {
  fire_waiter("a");
  rt->timers.arm({1, 5, std::nullopt, false});
  auto out = std::get<TurnOutcome>(advance_entry(*rt, 1, 10));
  EXPECT_TRUE(out.stopped_at_commit);
  EXPECT_EQ(work->log, std::vector<std::string>{"waiter a at 0"});
  EXPECT_EQ(out.clock, 0);
}

TEST_F(TurnTest, FiredWaiterWithDueBetweenFramesTimerYields) {
  fire_waiter("a");
  rt->timers.arm({1, 5, std::nullopt, true});
  auto out = frame(10);
  EXPECT_TRUE(out.yielded_to_host);
  EXPECT_EQ(work->log, std::vector<std::string>{"waiter a at 0"});
  EXPECT_NE(rt->timers.find(1), nullptr);
}

TEST_F(TurnTest, RepliesModeRunsOnlyBetweenFramesWorkAndKeepsTheClock) {
  rt->runner->turn.clock = 20;
  rt->timers.arm({1, 10, std::nullopt, false});
  rt->timers.arm({2, 15, std::nullopt, true});
  auto out = std::get<TurnOutcome>(advance_entry(*rt, 2, 1000));
  EXPECT_EQ(out.clock, 20);
  EXPECT_EQ(work->log, std::vector<std::string>{"timer 2 at 20"});
}

TEST_F(TurnTest, HostClockSourceRulesAndDetachedMark) {
  auto source = std::make_shared<FixedSource>();
  source->value = 5000;
  set_clock_source(*rt, source);
  read_host_clock(*rt);
  EXPECT_EQ(rt->runner->turn.clock, 5000);
  EXPECT_EQ(rt->clock.passes, 1u);
  source->value = std::nan("");
  read_host_clock(*rt);
  EXPECT_EQ(rt->runner->turn.clock, 5000);
  {
    std::lock_guard lock(rt->cells.clock->mutex);
    EXPECT_EQ(rt->cells.clock->now, 5000);  // still published
  }
  source->value = 4000;
  sync_clock_from_source(*rt);
  EXPECT_EQ(rt->runner->turn.clock, 5000);  // never lowered
  set_clock_source(*rt, nullptr);
  EXPECT_EQ(rt->clock.detached_at, 5000);
  rt->timers.arm({1, 4500, std::nullopt, false});
  auto out = frame(3000);  // taken as 5000
  EXPECT_EQ(out.clock, 5000);
  EXPECT_EQ(work->log, std::vector<std::string>{"timer 1 at 5000"});
  set_clock_source(*rt, source);
  EXPECT_FALSE(rt->clock.detached_at);
}

TEST_F(TurnTest, RefusedCommitRollsBackToTheExactDump) {
  rt->timers.arm({1, 5, std::nullopt, false});
  work->fails = {1};
  work->on_timer = [](Runtime& r) {
    r.runner->resources.rows.row_for_change(1).answer = ResourceAnswer{{plan::Value::number(7)}, {}, {}, 1};
    InFlightRequest q;
    q.ticket = 42;
    r.runner->requests.in_flight.push_in_flight(std::move(q));
  };
  // The tables a commit can change: the dump from the first of them on.
  auto tables = [&] {
    std::string d = dump_runner(*rt->runner);
    return d.substr(d.find("driver rules:"));
  };
  std::string before = tables();
  auto checkpoint = open_runner_checkpoint(*rt->runner);
  auto out = frame(10);
  ASSERT_TRUE(out.error);
  EXPECT_NE(tables(), before);
  roll_back_runner_checkpoint(*rt->runner, checkpoint);
  EXPECT_EQ(tables(), before);
}

TEST(TurnLookups, SearchByNameAndRemovals) {
  using Table = std::vector<std::pair<std::string, int>>;
  auto name = [](const auto& e) -> std::string_view { return e.first; };
  Table empty;
  auto s = search_by_name(std::span<const std::pair<std::string, int>>(empty), "a", name);
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.index, 0u);
  Table t{{"ab", 1}, {"abc", 2}, {"b", 3}};
  std::span<const std::pair<std::string, int>> view(t);
  EXPECT_EQ(search_by_name(view, "zz", name).index, 3u);
  EXPECT_EQ(search_by_name(view, "a", name).index, 0u);  // a prefix sorts first
  EXPECT_EQ(search_by_name(view, "abc", name).index, 1u);
  EXPECT_EQ(find_by_name(view, "b"), 3);
  EXPECT_EQ(find_by_name(view, "c"), std::nullopt);
  std::vector<std::uint64_t> ids{1, 2, 1, 3, 4, 1};
  remove_id(ids, 1);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 4}));
  std::vector<std::uint64_t> more{5};
  ids.push_back(5);
  remove_ids_in(ids, {3}, more);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 4}));
  std::vector<std::pair<int, std::uint64_t>> pairs{{1, 7}, {2, 8}, {3, 7}};
  remove_request_pairs(pairs, 7);
  EXPECT_EQ(pairs, (std::vector<std::pair<int, std::uint64_t>>{{2, 8}}));
}

}  // namespace
}  // namespace runner
