#include "runner/turn/admission.h"

#include <cmath>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/turn/clock.h"

namespace runner {
namespace {

// Records every call of the pass. Resources 0-3 are declared; 2 is a family
// whose live members are rows 4 and 5; 3 is a family without members.
struct RecordingAdmission : AdmissionWork {
  std::vector<std::string> calls;
  std::vector<std::vector<std::uint32_t>> settled_lists;
  std::optional<TurnError> refuse;  // the first render refuses with this
  std::vector<std::uint32_t> asks;  // what settlement asks again
  TurnResult flush_render(Runtime& rt) override {
    calls.push_back("render");
    if (refuse) {
      auto e = *refuse;
      refuse.reset();
      return std::unexpected(e);
    }
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, "pass"}};
  }
  void settle_measured(Runtime&) override { calls.push_back("measured"); }
  std::optional<TurnError> settle(Runtime& rt, AdmissionState& s, bool not_own,
                                  std::optional<std::uint32_t> own) override {
    calls.push_back(fmt::format("settle {} {}", not_own, own ? fmt::format("{}", *own) : "-"));
    settled_lists.push_back(s.asked_again);
    for (auto a : asks) s.note_asked(a);
    asks.clear();
    // A change the refused commit must take back.
    rt.runner->resources.rows.row_for_change(0).pending = true;
    s.asked_again.clear();
    return std::nullopt;
  }
  std::optional<TurnError> update_gates(Runtime&) override {
    calls.push_back("gates");
    return std::nullopt;
  }
  void start_requests(Runtime&, const TurnResult& r, bool poisoned) override {
    calls.push_back(fmt::format("requests {} {}", r.has_value(), poisoned));
  }
  void queue_owed_sends(Runtime&, bool output) override { calls.push_back(fmt::format("sends {}", output)); }
  void write_epoch_line(Runtime&, std::string_view label, const TurnResult&, bool) override {
    calls.push_back(fmt::format("epoch line {}", label));
  }
  bool is_family(std::uint32_t r) override { return r == 2 || r == 3; }
  std::vector<std::uint32_t> live_members(std::uint32_t f) override {
    return f == 2 ? std::vector<std::uint32_t>{4, 5} : std::vector<std::uint32_t>{};
  }
  bool is_member_row(std::uint32_t r) override { return r >= 4; }
  std::string declared_name(std::uint32_t r) override { return fmt::format("r{}", r); }
  void fail_resource(Runtime&, std::uint32_t r, std::string_view message) override {
    calls.push_back(fmt::format("fail {}: {}", r, message));
  }
  void forget_request(Runtime&, std::uint32_t r) override { calls.push_back(fmt::format("forget {}", r)); }
  void settle_pending_requests(Runtime&) override { calls.push_back("settle pending"); }
};

struct AdmissionTest : ::testing::Test {
  RecordingAdmission work;
  AdmissionState state;
  std::unique_ptr<Runtime> rt;
  void SetUp() override {
    RunnerSetup setup;
    setup.resource_rows.resize(6);
    rt = std::move(*create_runtime(std::move(setup), nullptr));
  }
  void TearDown() override { drop_runtime(std::move(rt)); }
};

TEST_F(AdmissionTest, AskedResourcesAreSortedAndSettledOnce) {
  state.asked_again = {3};
  auto r = admit_requests(*rt, work, state, "place", {5, 1, 3, 1});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(work.settled_lists[0], (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ(work.calls, (std::vector<std::string>{"measured", "settle true -", "gates", "render", "requests true false",
                                                  "sends true", "epoch line place (4 asked again)"}));
  EXPECT_TRUE(rt->runner->resources.rows.row(0).pending);  // the pass's commit kept
  EXPECT_EQ(rt->runner->resources.rows.open_checkpoints(), 0u);
}

TEST_F(AdmissionTest, RefusedCommitRollsFamiliesBackByTheirLiveMembers) {
  work.refuse = TurnError::of(TurnError::Kind::Work, 0, 0, "gate closed");
  work.asks = {2, 3, 1};
  state.marked = {2, 5};
  auto r = admit_requests(*rt, work, state, "changed", {2, 3, 1});
  ASSERT_TRUE(r.has_value());  // the second pass's result
  std::string msg = "the commit that asked it again was refused: gate closed";
  EXPECT_EQ(work.calls, (std::vector<std::string>{
                            "measured", "settle true -", "gates", "render", "requests false false", "sends false",
                            "epoch line changed (3 asked again)", "fail 4: " + msg, "forget 4", "fail 5: " + msg,
                            "forget 5", "fail 3: " + msg, "forget 3", "fail 1: " + msg, "forget 1", "settle pending",
                            "measured", "settle true -", "gates", "render", "requests true false", "sends true",
                            "epoch line the reads a refused commit owed (0 asked again)"}));
  EXPECT_TRUE(state.marked.empty());
  EXPECT_EQ(state.touched, (std::vector<std::uint32_t>{4, 5}));
  const TimedLog& log = rt->runner->logs.timed;
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log.line(0), "t=0 resource r4 failed: " + msg);
  // The refused pass's own change was taken back; the second pass's stays.
  EXPECT_TRUE(rt->runner->resources.rows.row(0).pending);
}

TEST_F(AdmissionTest, RefusalWithNothingAskedComesBackUnchanged) {
  work.refuse = TurnError::of(TurnError::Kind::Work, 0, 0, "no");
  auto r = admit_requests(*rt, work, state, "shared", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "no");
  EXPECT_FALSE(rt->runner->resources.rows.row(0).pending);  // the refused change is gone
  work.refuse = hold_source_error("clock", "now");
  work.asks = {1};
  r = admit_requests(*rt, work, state, "shared", {1});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, TurnError::Kind::HoldSource);
  EXPECT_TRUE(state.asked_set.empty());
}

TEST_F(AdmissionTest, PoisonedRunnerNeverSettles) {
  rt->runner->turn.poisoned = true;
  auto r = admit_requests(*rt, work, state, "page", {1});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, TurnError::Kind::Poisoned);
  EXPECT_EQ(work.calls, (std::vector<std::string>{"measured", "requests false true", "sends false",
                                                  "epoch line page (1 asked again)"}));
}

TEST_F(AdmissionTest, ClockReadingsThatCannotCountLeaveTheClock) {
  struct Source : HostClockSource {
    double v = 0;
    double now() override { return v; }
  };
  auto source = std::make_shared<Source>();
  source->v = 100;
  set_clock_source(*rt, source);
  sync_clock_from_source(*rt);
  for (double v : {9007199254740992.0, std::numeric_limits<double>::infinity(), 50.0}) {
    source->v = v;
    ASSERT_TRUE(admit_requests(*rt, work, state, "time", {}).has_value());
    EXPECT_EQ(rt->runner->turn.clock, 100) << v;
  }
  EXPECT_EQ(rt->clock.passes, 3u);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// A commit machinery that refuses every commit while its settlement asks a
// resource each time: the pass for the owed reads runs once, and its own
// refusal stands.
struct AlwaysRefusing : RecordingAdmission {
  TurnResult flush_render(Runtime& rt) override {
    refuse = TurnError::of(TurnError::Kind::Work, 0, 0, "refused");
    return RecordingAdmission::flush_render(rt);
  }
  std::optional<TurnError> settle(Runtime& rt, AdmissionState& s, bool not_own,
                                  std::optional<std::uint32_t> own) override {
    asks = {1};
    return RecordingAdmission::settle(rt, s, not_own, own);
  }
};

TEST(AdmissionRefusals, TheOwedReadsPassRunsOnceWhenEveryCommitIsRefused) {
  RunnerSetup setup;
  setup.resource_rows.resize(6);
  auto rt = std::move(*create_runtime(std::move(setup), nullptr));
  AlwaysRefusing work;
  AdmissionState state;
  auto result = admit_requests(*rt, work, state, "input", {1});
  ASSERT_FALSE(result);
  EXPECT_EQ(std::count(work.calls.begin(), work.calls.end(), "render"), 2);
  EXPECT_EQ(std::count(work.calls.begin(), work.calls.end(), "fail 1: the commit that asked it again was refused: refused"),
            2);
  drop_runtime(std::move(rt));
}

}  // namespace
}  // namespace runner
