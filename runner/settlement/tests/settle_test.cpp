#include "runner/settlement/settle.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/fault.h"
#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/conform/conform_cache.h"

namespace runner {
namespace {

using plan::Value;

// A plan with the named number derives (one marked unsettled when its name
// ends in '?'), a record derive "pair" when asked, and `resources` declared
// resources.
struct Fixture {
  plan::Plan plan;
  explicit Fixture(std::vector<std::string> derives, std::uint32_t resources = 0, bool with_pair = false) {
    plan::testing::PlanBuilder b;
    auto num = b.number_type();
    auto pair = b.record_type("Pair", {{"a", num}, {"b", num}});
    for (std::size_t i = 0; i < derives.size(); ++i) {
      std::string name = derives[i];
      bool unsettled = !name.empty() && name.back() == '?';
      if (unsettled) name.pop_back();
      b.derive(name, num, b.code({static_cast<std::uint8_t>(i)}), unsettled);
    }
    if (with_pair) b.derive("pair", pair, b.code({0x7f}));
    for (std::uint32_t r = 0; r < resources; ++r) {
      plan::ResourceRow row{};
      row.name = b.str(fmt::format("r{}", r));
      row.ty = num;
      b.add(row);
    }
    plan = b.build();
  }
};

// Stand-in for the settlement work: scripted answers, and a log of what
// `settle` asked of it.
struct Steps : SettleSteps {
  std::uint32_t rows = 0;
  std::uint64_t counter = 0;
  bool counter_moves = false;  // every read of the change counter finds it moved
  std::map<std::uint32_t, DeriveInputs> inputs;  // default: changed
  std::function<std::expected<DeriveValue, EvaluationFault>(std::uint32_t, const SettleCall&)> eval =
      [](std::uint32_t d, const SettleCall&) -> std::expected<DeriveValue, EvaluationFault> {
    return DeriveValue{Value::number(d), 0};
  };
  std::function<std::expected<MemberOutcome, RunnerError>(SettleCall&, std::uint32_t)> body =
      [](SettleCall&, std::uint32_t) -> std::expected<MemberOutcome, RunnerError> { return MemberOutcome::Finished; };
  std::function<bool(SettleCall&, std::uint32_t)> stale = [](SettleCall&, std::uint32_t) { return false; };
  std::function<bool(SettleCall&)> watchers = [](SettleCall&) { return false; };
  std::vector<std::string> log;
  std::optional<PassState> finished_pass;
  std::uint32_t finished_at_pass = 0;

  std::uint32_t row_count() override { return rows; }
  std::uint64_t change_counter() override { return counter_moves ? ++counter : counter; }
  DeriveInputs derive_inputs_changed(std::uint32_t d, const SettleCall&) override {
    auto it = inputs.find(d);
    return it == inputs.end() ? DeriveInputs::Changed : it->second;
  }
  std::expected<DeriveValue, EvaluationFault> evaluate_derive(std::uint32_t d, const SettleCall& call) override {
    log.push_back(fmt::format("eval {}", d));
    return eval(d, call);
  }
  std::expected<MemberOutcome, RunnerError> member(SettleCall& call, std::uint32_t position) override {
    log.push_back(fmt::format("member {}", call.work.rows[position]));
    return body(call, position);
  }
  std::expected<bool, RunnerError> refresh_families(SettleCall&) override {
    log.push_back("refresh");
    return false;
  }
  bool stale_member(SettleCall& call, std::uint32_t position) override { return stale(call, position); }
  bool watchers_report_change(SettleCall& call) override {
    log.push_back("watchers");
    return watchers(call);
  }
  void forget_dropped(SettleCall&, std::uint32_t row) override { log.push_back(fmt::format("dropped {}", row)); }
  void member_joined(SettleCall& call, std::uint32_t p) override {
    log.push_back(fmt::format("joined {}", call.work.rows[p]));
  }
  void finish(SettleCall& call) override {
    log.push_back("finish");
    finished_pass = call.pass_state;
    finished_at_pass = call.pass;
  }
};

struct Settler {
  ConformCache cache;
  DeriveState derives;
  std::vector<std::uint32_t> asked_again;
  std::expected<void, RunnerError> operator()(const Fixture& f, SettlementWork& work, Steps& steps) {
    return settle(f.plan, cache, derives, work, asked_again, steps);
  }
};

using Log = std::vector<std::string>;

TEST(Settle, NothingToSettleEndsAfterOneSweepAndOnePass) {
  Fixture f({});
  Steps steps;
  auto work = SettlementWork::full(0, 0);
  Settler run;
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_EQ(steps.log, (Log{"refresh", "finish"}));
  EXPECT_EQ(steps.finished_at_pass, 1u);
}

TEST(Settle, MembersInOrderStaticThenRefreshThenDynamicByRow) {
  Fixture f({}, 2);
  Steps steps;
  steps.rows = 6;
  auto work = SettlementWork::partial_over(2, {5, 3});
  Settler run;
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_EQ(steps.log, (Log{"member 0", "member 1", "refresh", "member 3", "member 5", "finish"}));
}

TEST(Settle, APostponedMemberIsVisitedAgainInTheNextSweep) {
  Fixture f({}, 2);
  Steps steps;
  steps.rows = 2;
  int visits = 0;
  steps.body = [&](SettleCall&, std::uint32_t p) -> std::expected<MemberOutcome, RunnerError> {
    if (p == 0 && visits++ == 0) return MemberOutcome::Postponed;
    return MemberOutcome::Finished;
  };
  auto work = SettlementWork::full(2, 2);
  Settler run;
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_EQ(steps.log, (Log{"member 0", "member 1", "refresh", "member 0", "refresh", "finish"}));
}

TEST(Settle, AMemberPostponedWithoutProgressIsACycle) {
  Fixture f({}, 1);
  Steps steps;
  steps.rows = 1;
  steps.body = [](SettleCall&, std::uint32_t) -> std::expected<MemberOutcome, RunnerError> {
    return MemberOutcome::Postponed;
  };
  auto work = SettlementWork::full(1, 1);
  Settler run;
  auto r = run(f, work, steps);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), RunnerError::Kind::Cycle);
  EXPECT_EQ(steps.log, (Log{"member 0", "refresh"}));
}

TEST(Settle, ARowMadeDuringASweepWaitsForTheNextSweep) {
  Fixture f({}, 1);
  Steps steps;
  steps.rows = 1;
  bool postponed = false;
  steps.body = [&](SettleCall& call, std::uint32_t p) -> std::expected<MemberOutcome, RunnerError> {
    if (call.work.rows[p] == 0 && !postponed) {
      // The member makes row 1 (a change: progress) and asks to be visited
      // again.
      postponed = true;
      steps.rows = 2;
      call.work.add_member(1);
      call.sweep.progress = true;
      return MemberOutcome::Postponed;
    }
    return MemberOutcome::Finished;
  };
  auto work = SettlementWork::full(1, 1);
  Settler run;
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_EQ(steps.log, (Log{"member 0", "refresh", "member 0", "refresh", "member 1", "finish"}));
}

TEST(Settle, DerivesKeptWhenInputsAreUnchangedAndEvaluatedOtherwise) {
  Fixture f({"kept", "same", "remarked", "fresh", "lazy?"});
  Steps steps;
  steps.inputs[0] = DeriveInputs::Unchanged;
  steps.eval = [](std::uint32_t d, const SettleCall&) -> std::expected<DeriveValue, EvaluationFault> {
    if (d == 1) return DeriveValue{Value::number(10), 1};
    if (d == 2) return DeriveValue{Value::number(20), 5};
    return DeriveValue{Value::number(30), 0};
  };
  Settler run;
  run.derives.kept = {Value::number(1), Value::number(10), Value::number(20), std::nullopt, std::nullopt};
  run.derives.kept_marks = {3, 1, 2};  // shorter than the derive count
  auto work = SettlementWork::full(0, 0);
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_EQ(steps.log, (Log{"eval 1", "eval 2", "eval 3", "refresh", "finish"}));
  EXPECT_EQ(run.derives.evaluations, 3u);
  const PassState& pass = *steps.finished_pass;
  EXPECT_EQ(pass.changed, (std::vector<std::uint8_t>{0, 0, 1, 1, 0}));
  EXPECT_EQ(pass.marks, (std::vector<std::uint8_t>{3, 1, 5, 0, 0}));
  ASSERT_TRUE(pass.derive_values[0] && pass.derive_values[3]);
  EXPECT_EQ(pass.derive_values[0]->as_number(), 1);
  EXPECT_EQ(pass.derive_values[3]->as_number(), 30);
  EXPECT_FALSE(pass.derive_values[4]);  // unsettled: never evaluated here
}

TEST(Settle, AnEqualValueDoesNotChangeButANewValueDoes) {
  Fixture f({"d"});
  struct Case {
    double kept;
    std::uint8_t kept_mark;
    double value;
    std::uint8_t mark;
    std::uint8_t changed;
  };
  const Case cases[] = {{1, 0, 1, 0, 0}, {1, 0, 2, 0, 1}, {1, 0, 1, 4, 1}, {1, 4, 2, 4, 1}};
  for (const auto& c : cases) {
    Steps steps;
    steps.eval = [&](std::uint32_t, const SettleCall&) -> std::expected<DeriveValue, EvaluationFault> {
      return DeriveValue{Value::number(c.value), c.mark};
    };
    Settler run;
    run.derives.kept = {Value::number(c.kept)};
    run.derives.kept_marks = {c.kept_mark};
    auto work = SettlementWork::full(0, 0);
    ASSERT_TRUE(run(f, work, steps));
    EXPECT_EQ(steps.finished_pass->changed[0], c.changed) << c.value << " " << int(c.mark);
    EXPECT_EQ(steps.finished_pass->derive_values[0]->as_number(), c.value);
  }
}

TEST(Settle, APendingDeriveWaitsForProgressAndIsACycleWithout) {
  Fixture f({"d"}, 1);
  // Pending while member 0 is unfinished: the member's finishing is the
  // progress that lets the derive be tried again.
  Steps steps;
  steps.rows = 1;
  bool member_done = false;
  steps.eval = [&](std::uint32_t, const SettleCall&) -> std::expected<DeriveValue, EvaluationFault> {
    if (!member_done) return std::unexpected(EvaluationFault{kPendingFault, 0});
    return DeriveValue{Value::number(4), 0};
  };
  steps.body = [&](SettleCall&, std::uint32_t) -> std::expected<MemberOutcome, RunnerError> {
    member_done = true;
    return MemberOutcome::Finished;
  };
  auto work = SettlementWork::full(1, 1);
  Settler run;
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_EQ(steps.log, (Log{"eval 0", "member 0", "refresh", "eval 0", "refresh", "finish"}));

  Steps stuck;
  stuck.eval = [](std::uint32_t, const SettleCall&) -> std::expected<DeriveValue, EvaluationFault> {
    return std::unexpected(EvaluationFault{kPendingFault, 0});
  };
  auto none = SettlementWork::full(0, 0);
  Fixture lone({"d"});
  Settler again;
  auto r = again(lone, none, stuck);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), RunnerError::Kind::Cycle);
}

TEST(Settle, DeriveFailuresStopBeforeAnyMemberRuns) {
  Fixture f({"total"}, 1, true);
  struct Case {
    std::uint32_t failing;
    std::expected<DeriveValue, EvaluationFault> answer;
    RunnerError::Kind kind;
    std::string text;
  };
  auto nan_pair = plan::record_value({Value::number(1), Value::number(std::nan(""))});
  auto short_pair = plan::record_value({Value::number(1)});
  const Case cases[] = {
      {0, std::unexpected(EvaluationFault{18, 0}), RunnerError::Kind::EvaluationFailed,
       "derive total: past the 65,536 derive calls one evaluation may take"},
      {0, DeriveValue{Value::boolean(true), 0}, RunnerError::Kind::DeriveType, "total"},
      {0, DeriveValue{Value::number(std::nan("")), 0}, RunnerError::Kind::NonFiniteValue, "total"},
      {1, DeriveValue{nan_pair, 0}, RunnerError::Kind::NonFiniteValue, "pair"},
      {1, DeriveValue{short_pair, 0}, RunnerError::Kind::DeriveType, "pair"},
  };
  for (const auto& c : cases) {
    Steps steps;
    steps.rows = 1;
    steps.eval = [&](std::uint32_t d, const SettleCall&) -> std::expected<DeriveValue, EvaluationFault> {
      if (d == c.failing) return c.answer;
      if (d == 0) return DeriveValue{Value::number(1), 0};
      return DeriveValue{plan::record_value({Value::number(1), Value::number(2)}), 0};
    };
    auto work = SettlementWork::full(1, 1);
    Settler run;
    auto r = run(f, work, steps);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind) << c.text;
    EXPECT_EQ(r.error().texts().at(0), c.text);
    for (const auto& line : steps.log) EXPECT_EQ(line.rfind("member", 0), std::string::npos) << line;
  }
}

TEST(Settle, ARowAskedAgainRunsAnotherPassAndIsListedOnce) {
  Fixture f({}, 2);
  Steps steps;
  steps.rows = 2;
  steps.body = [&](SettleCall& call, std::uint32_t p) -> std::expected<MemberOutcome, RunnerError> {
    if (call.pass == 1) {
      call.asked_during_pass.push_back(1);
      call.asked_during_pass.push_back(p);
    }
    return MemberOutcome::Finished;
  };
  auto work = SettlementWork::full(2, 2);
  Settler run;
  run.asked_again = {1};
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_EQ(run.asked_again, (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(steps.finished_at_pass, 2u);
  EXPECT_EQ(steps.log, (Log{"member 0", "member 1", "refresh", "member 0", "member 1", "refresh", "finish"}));
}

TEST(Settle, AskingForPassesPastTheBoundIsACycle) {
  // Bound: rows + 1. Two rows with a member always stale: the third pass's
  // request fails.
  Fixture f({}, 2);
  Steps steps;
  steps.rows = 2;
  std::uint32_t passes = 0;
  steps.stale = [](SettleCall&, std::uint32_t) { return true; };
  steps.body = [&](SettleCall& call, std::uint32_t) -> std::expected<MemberOutcome, RunnerError> {
    passes = call.pass;
    return MemberOutcome::Finished;
  };
  auto work = SettlementWork::full(2, 2);
  Settler run;
  auto r = run(f, work, steps);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), RunnerError::Kind::Cycle);
  EXPECT_EQ(passes, 3u);
}

TEST(Settle, WithNoRowsTheFirstRequestForAnotherPassFails) {
  // A partial work whose change counter moved asks the family watchers.
  Fixture f({});
  Steps steps;
  steps.counter_moves = true;
  steps.watchers = [](SettleCall&) { return true; };
  auto work = SettlementWork::partial_over(0, {});
  Settler run;
  auto r = run(f, work, steps);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), RunnerError::Kind::Cycle);
  EXPECT_EQ(steps.log, (Log{"refresh", "watchers"}));

  // Not asked when the work is full or the counter stood still.
  for (bool partial : {false, true}) {
    Steps quiet;
    quiet.counter_moves = !partial;
    quiet.watchers = [](SettleCall&) { return true; };
    auto w = partial ? SettlementWork::partial_over(0, {}) : SettlementWork::full(0, 0);
    Settler again;
    ASSERT_TRUE(again(f, w, quiet));
    EXPECT_EQ(quiet.log, (Log{"refresh", "finish"}));
  }
}

TEST(Settle, APartialWorkBecomesFullForItsSecondPass) {
  Fixture f({}, 1);
  Steps steps;
  steps.rows = 5;
  steps.body = [&](SettleCall& call, std::uint32_t) -> std::expected<MemberOutcome, RunnerError> {
    if (call.pass == 1) call.asked_during_pass.push_back(0);
    return MemberOutcome::Finished;
  };
  auto work = SettlementWork::partial_over(1, {3});
  Settler run;
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_FALSE(work.partial);
  EXPECT_EQ(steps.log, (Log{"member 0", "refresh", "member 3", "joined 1", "joined 2", "joined 4", "member 0",
                            "refresh", "member 1", "member 2", "member 3", "member 4", "finish"}));
}

TEST(Settle, RowsDroppedFromTheirFamilyLeaveTheAskedAgainList) {
  Fixture f({}, 1);
  Steps steps;
  steps.rows = 4;
  steps.body = [&](SettleCall& call, std::uint32_t p) -> std::expected<MemberOutcome, RunnerError> {
    if (call.work.rows[p] == 2) call.dropped_rows.push_back(2);
    if (call.work.rows[p] == 3) call.pass_state.families[3] = ListedFamily{};
    return MemberOutcome::Finished;
  };
  auto work = SettlementWork::full(1, 4);
  Settler run;
  run.asked_again = {3, 2, 1};
  ASSERT_TRUE(run(f, work, steps));
  EXPECT_EQ(run.asked_again, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(steps.log.back(), "finish");
  EXPECT_EQ(steps.log[steps.log.size() - 2], "dropped 2");
}

TEST(Settle, FewerRowsThanDeclaredResourcesIsAFault) {
  Fixture f({}, 3);
  Steps steps;
  steps.rows = 2;
  auto work = SettlementWork::full(3, 3);
  Settler run;
  EXPECT_THROW((void)run(f, work, steps), base::InternalFault);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(Settle, AMemberIsStaleOnlyWhenItsRowChangedAfterItsAnswerWithNothingLiveToBringANewer) {
  MemberRecord answered;
  answered.settle_stamp = 5;
  MemberRecord kept = answered;
  kept.kept = true;
  struct Case {
    const char* what;
    std::optional<MemberRecord> record;
    bool holds_answer;
    std::uint64_t changed_at;
    bool live;
    bool stale;
  };
  const Case cases[] = {
      {"changed after its answer", answered, true, 6, false, true},
      {"changed when it was answered", answered, true, 5, false, false},
      {"changed before", answered, true, 4, false, false},
      {"a live request brings a newer answer", answered, true, 6, true, false},
      {"its record is kept", kept, true, 6, false, false},
      {"no member record", std::nullopt, true, 6, false, false},
      {"no answer held", answered, false, 6, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(member_stale(c.record, c.holds_answer, c.changed_at, c.live), c.stale) << c.what;
}

}  // namespace
}  // namespace runner
