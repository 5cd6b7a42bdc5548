#include "runner/turn/wakes.h"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/turn/turn.h"

namespace runner {
namespace {

struct Host : WakeHost {
  std::vector<std::string> log;
  std::set<std::string> refuse;       // row keys whose handler fails
  std::set<std::string> busy;         // row keys still busy
  WakeState* state = nullptr;
  std::vector<HostCommand> commands;  // queued by the handler of key "cmd"
  TurnResult run_handler(Runtime& rt, const InvocationRow& row) override {
    log.push_back(fmt::format("run {} seq {}", row.key, row.sequence));
    if (row.key == "cmd") refuse_person_commands(rt, *state, commands, 0);
    if (refuse.contains(row.key)) return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "threw"));
    return std::optional<TurnOutput>{TurnOutput{1, row.key}};
  }
  bool row_busy(Runtime&, const InvocationRow& row) override { return busy.contains(row.key); }
  void reply_to_platform(const std::string& ext, const std::string& id, std::string_view outcome) override {
    log.push_back(fmt::format("platform {} {} {}", ext, id, outcome));
  }
};

struct WakesTest : ::testing::Test {
  WakeState state;
  Host host;
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  WakeEvent refresh{3, "bg", "refresh", "onRefresh", 1, 5000};
  void SetUp() override { host.state = &state; }
  void TearDown() override { drop_runtime(std::move(rt)); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rt->runner->logs.timed.size(); ++i) out.push_back(rt->runner->logs.timed.line(i));
    return out;
  }
};

TEST_F(WakesTest, KeyHashes) {
  EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(activation_key_hash("a") >> 62, 3u);
  EXPECT_EQ(platform_key_hash("a", "b"), fnv1a(std::string_view("a\0b", 3)) | 0x8000000000000000ull);
}

TEST_F(WakesTest, RaisingBeyondTheLimitDropsTheOldestAndTheWakeEndsExpired) {
  for (auto key : {"k1", "k2", "k3"}) raise_wake_event(*rt, state, true, refresh, {}, key, 7, WakeKind::Wake);
  ASSERT_EQ(state.queue.size(), 1u);
  EXPECT_EQ(state.queue[0].deadline, 5000);
  state.queue[0].registration = std::pair{std::string("bg"), std::string("w1")};
  auto run = run_wakes(*rt, state, host);
  EXPECT_EQ(run.results.size(), 1u);
  EXPECT_EQ(host.log, (std::vector<std::string>{"run k3 seq 3", "platform bg w1 expired"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"t=0 wake refresh k1: raised", "t=0 wake refresh k2: raised",
                                               "t=0 wake refresh k1: dropped", "t=0 wake refresh k3: raised",
                                               "t=0 wake refresh k2: dropped", "t=0 wake refresh k3: heard by onRefresh",
                                               "t=0 wake refresh k3: completed", "t=0 wake: expired"}));
  EXPECT_FALSE(state.current);
}

TEST_F(WakesTest, ActionWakesNeverDropAndHaveTheirOwnBudget) {
  for (auto key : {"a", "b", "c"}) raise_wake_event(*rt, state, true, refresh, {}, key, 9, WakeKind::Action);
  EXPECT_EQ(state.queue[0].rows.size(), 3u);
  EXPECT_EQ(state.queue[0].deadline, 30000);
  state.queue[0].key = "tap";
  state.queue[0].report = true;
  host.refuse = {"b"};
  run_wakes(*rt, state, host);
  ASSERT_EQ(state.journal.size(), 1u);
  EXPECT_EQ(state.journal[0].outcome, "refused");  // a refused row and no expired one
  EXPECT_EQ(state.unreported.size(), 1u);
  EXPECT_EQ(lines().back(), "t=0 action: completed");
}

TEST_F(WakesTest, WakeWithoutRowsIsUnheardButLogsCompleted) {
  raise_wake_event(*rt, state, false, refresh, {}, "", 11, WakeKind::Wake);
  state.queue[0].registration = std::pair{std::string("bg"), std::string("w2")};
  state.queue[0].key = "k";
  run_wakes(*rt, state, host);
  EXPECT_EQ(host.log, std::vector<std::string>{"platform bg w2 unheard"});
  EXPECT_EQ(state.journal[0].outcome, "unheard");
  EXPECT_EQ(lines().back(), "t=0 wake: completed");
}

TEST_F(WakesTest, BusyRowKeepsTheWakeAndSameKeyJoinsIt) {
  raise_wake_event(*rt, state, true, refresh, {}, "f", 5, WakeKind::Wake);
  host.busy = {"f"};
  run_wakes(*rt, state, host);
  ASSERT_TRUE(state.current);
  raise_wake_event(*rt, state, true, WakeEvent{4, "bg", "other", "onOther", 1, 100}, {}, "g", 5, WakeKind::Wake);
  EXPECT_TRUE(state.queue.empty());
  EXPECT_EQ(state.current->rows.size(), 2u);
  run_wakes(*rt, state, host);
  EXPECT_EQ(host.log, std::vector<std::string>{"run f seq 1"});
  host.busy.clear();
  run_wakes(*rt, state, host);
  EXPECT_EQ(host.log, (std::vector<std::string>{"run f seq 1", "run g seq 2"}));
  EXPECT_FALSE(state.current);
}

TEST_F(WakesTest, PersonCommandsAreRefusedDuringAWake) {
  host.commands = {{"openURL", {"https://a.example"}}, {"focus", {"field"}}, {"focus", {}}, {"log", {}}};
  raise_wake_event(*rt, state, true, refresh, {}, "cmd", 1, WakeKind::Wake);
  run_wakes(*rt, state, host);
  ASSERT_EQ(host.commands.size(), 2u);
  EXPECT_EQ(host.commands[0].name, "focus");
  EXPECT_EQ(host.commands[1].name, "log");
  auto l = lines();
  EXPECT_NE(std::find(l.begin(), l.end(), "t=0 openURL: refused: during a wake"), l.end());
  // Outside a wake nothing is refused.
  std::vector<HostCommand> outside{{"openURL", {}}};
  refuse_person_commands(*rt, state, outside, 0);
  EXPECT_EQ(outside.size(), 1u);
}

TEST_F(WakesTest, JournalKeepsTheLast32) {
  for (int i = 0; i < 33; ++i) journal_wake(state, fmt::format("k{}", i), "completed", false);
  EXPECT_EQ(state.journal.size(), 32u);
  EXPECT_EQ(state.journal.front().key, "k1");
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// A frame turn runs the queued wakes after its body.
struct WakeTurn : TurnWork {
  WakeState state;
  Host host;
  TurnResult run_timer(Runtime&, const OwnedTimer&) override { return std::optional<TurnOutput>{}; }
  TurnResult deliver_clock_waiter(Runtime&, std::string_view) override { return std::optional<TurnOutput>{}; }
  std::pair<std::vector<TurnOutput>, std::optional<TurnError>> run_wakes(Runtime& rt) override {
    auto run = runner::run_wakes(rt, state, host);
    return {std::move(run.results), std::move(run.error)};
  }
};

TEST(TurnWakes, FrameTurnRunsQueuedWakes) {
  auto work = std::make_shared<WakeTurn>();
  work->host.state = &work->state;
  auto rt = std::move(*create_runtime(RunnerSetup{}, work));
  boot_runtime(*rt, 0);
  raise_wake_event(*rt, work->state, true, WakeEvent{1, "bg", "tick", "onTick", 1, 10}, {}, "t1", 3, WakeKind::Wake);
  auto out = std::get<TurnOutcome>(advance_entry(*rt, 0, 25));
  ASSERT_EQ(out.fired.size(), 1u);
  EXPECT_EQ(out.fired[0].first.what, "t1");
  EXPECT_EQ(out.fired[0].second, 25);
  EXPECT_FALSE(work->state.current);
  drop_runtime(std::move(rt));
}

}  // namespace
}  // namespace runner
