#include "runner/settlement/gate_arguments.h"

#include <map>

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/resources/resource_table.h"

namespace runner {
namespace {

using plan::Value;

// Each expression is one distinct byte of code; the services answer by the
// expression's first byte.
struct Services : GateServices {
  std::map<std::uint8_t, std::expected<Evaluated, EvaluationFault>> answers;
  std::vector<std::uint8_t> evaluated;
  const plan::Plan* plan = nullptr;
  bool is_settled = false;
  DeriveInputs argument_inputs = DeriveInputs::Unchanged;
  std::map<std::uint32_t, std::vector<Value>> kept;
  std::optional<RouteParameterRefusal> refusal;

  std::expected<Evaluated, EvaluationFault> evaluate(plan::CodeRange code, bool, const plan::ResourceRow*) override {
    std::uint8_t tag = plan->code.bytes()[code.start];
    evaluated.push_back(tag);
    auto it = answers.find(tag);
    if (it == answers.end()) return Evaluated{Value::number(tag), false, {}};
    return it->second;
  }
  bool data_source_ready() override { return true; }
  bool data_source_held() override { return false; }
  bool settled() override { return is_settled; }
  DeriveInputs argument_inputs_changed(std::uint32_t) override { return argument_inputs; }
  std::optional<std::vector<Value>> kept_arguments(std::uint32_t row) override {
    auto it = kept.find(row);
    if (it == kept.end()) return std::nullopt;
    return it->second;
  }
  bool family_records = false;  // the family's records name something
  std::optional<bool> family_record_nonempty(std::uint32_t, std::optional<std::uint32_t>) override {
    return family_records;
  }
  std::optional<MemberRecord> build_member_record(std::uint32_t, const std::vector<Value>&,
                                                  std::vector<std::uint32_t>&) override {
    return std::nullopt;
  }
  MemberRecord default_member_record(std::uint32_t) override { return MemberRecord{}; }
  std::vector<PlanRead> derive_reads(std::uint32_t) override { return {}; }
  std::vector<PlanRead> resource_reads(std::uint32_t) override { return {}; }
  bool resource_not_ready(std::uint32_t) override { return false; }
  std::optional<RouteParameterRefusal>& route_refusal() override { return refusal; }
};

// Resource 0 "feed": gate (tag 1), arguments tags 2 and 3. Resource 1
// "later" waits for resource 0 as its upstream. Resource 2 is a family.
struct Fixture {
  plan::Plan plan;
  ResourceTable rows{std::vector<ResourceRow>(3)};
  SettlementWork work = SettlementWork::full(3, 3);
  std::vector<std::uint32_t> asked;
  SettleCall call{work, asked};
  Services services;
  MemberFacts facts;

  Fixture() {
    plan::testing::PlanBuilder b;
    auto num = b.number_type();
    auto expr = [&](std::uint8_t tag) { return b.add(plan::ArgRow{b.code({tag})}); };
    plan::ResourceRow feed{};
    feed.name = b.str("feed");
    feed.source = b.str("api");
    feed.ty = num;
    feed.gate = {expr(1), 1};
    feed.args = {expr(2), 2};
    expr(3);
    b.add(feed);
    plan::ResourceRow later{};
    later.name = b.str("later");
    later.source = b.str("api");
    later.ty = num;
    later.placeholder = 0;
    b.add(later);
    plan::ResourceRow family{};
    family.name = b.str("items");
    family.source = b.str("api");
    family.ty = b.list_type(num);
    family.each = {expr(4), 2};
    expr(5);
    b.add(family);
    plan = b.build();
    services.plan = &plan;
  }
  std::expected<GateOutcome, RunnerError> run(std::uint32_t row) {
    return gate_and_arguments(plan, rows, call, services, row, row, facts);
  }
};

TEST(GateArguments, OnlyTheBooleanTrueOpensTheGate) {
  Fixture f;
  f.services.answers[1] = Evaluated{Value::number(1), false, {}};
  EXPECT_EQ(f.run(0), GateOutcome::GateClosed);
  f.services.answers[1] = Evaluated{Value::boolean(true), false, {}};
  ASSERT_EQ(f.run(0), GateOutcome::Ready);
  EXPECT_EQ(f.facts.arguments.size(), 2u);
  EXPECT_EQ(f.facts.arguments[1].as_number(), 3);
  EXPECT_TRUE(f.facts.source_open);
}

TEST(GateArguments, PendingGatesAndArgumentsPostponeTheMember) {
  Fixture f;
  f.services.answers[1] = std::unexpected(EvaluationFault{kPendingFault, 0});
  EXPECT_EQ(f.run(0), GateOutcome::Postponed);
  EXPECT_FALSE(f.call.sweep.nothing_postponed);
  Fixture g;
  g.services.answers[1] = Evaluated{Value::boolean(true), false, {}};
  g.services.answers[3] = std::unexpected(EvaluationFault{kPendingFault, 0});
  EXPECT_EQ(g.run(0), GateOutcome::Postponed);
}

TEST(GateArguments, FailedEvaluationsNameTheGateOrTheArgument) {
  Fixture f;
  f.services.answers[1] = std::unexpected(EvaluationFault{16, 0});
  auto gate = f.run(0);
  ASSERT_FALSE(gate);
  EXPECT_EQ(evaluation_message(gate.error()), "resource feed gate: past 64 levels");
  f.services.answers[1] = Evaluated{Value::boolean(true), false, {}};
  f.services.answers[3] = std::unexpected(EvaluationFault{17, 0});
  auto argument = f.run(0);
  ASSERT_FALSE(argument);
  EXPECT_EQ(evaluation_message(argument.error()), "resource feed argument 2: past the 65,536 list steps one evaluation may take");
}

TEST(GateArguments, AKeptListIsUsedOnlyWhenItFitsAndNothingItReadChanged) {
  Fixture f;
  f.services.answers[1] = Evaluated{Value::boolean(true), false, {}};
  f.services.is_settled = true;
  f.services.kept[0] = {Value::number(20), Value::number(30)};
  ASSERT_EQ(f.run(0), GateOutcome::Ready);
  EXPECT_TRUE(f.facts.kept_list);
  EXPECT_EQ(f.services.evaluated, (std::vector<std::uint8_t>{1}));  // the gate only
  EXPECT_EQ(f.facts.arguments[0].as_number(), 20);

  f.services.evaluated.clear();
  f.services.kept[0] = {Value::number(20)};  // of another length
  ASSERT_EQ(f.run(0), GateOutcome::Ready);
  EXPECT_FALSE(f.facts.kept_list);
  EXPECT_EQ(f.services.evaluated, (std::vector<std::uint8_t>{1, 2, 3}));

  f.services.evaluated.clear();
  f.services.kept[0] = {Value::number(20), Value::number(30)};
  f.services.argument_inputs = DeriveInputs::Changed;
  ASSERT_EQ(f.run(0), GateOutcome::Ready);
  EXPECT_FALSE(f.facts.kept_list);
}

TEST(GateArguments, AskedAgainByItsRecordOnceAndNeverAsTheTrigger) {
  Fixture f;
  f.services.answers[1] = Evaluated{Value::boolean(true), false, {}};
  f.work.records[0] = MemberRecord{};
  f.work.records[0]->ask_again = true;
  ASSERT_TRUE(f.run(0));
  ASSERT_TRUE(f.run(0));  // visited again in a later sweep
  EXPECT_EQ(f.asked, (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(f.facts.asked_again_listed);
  EXPECT_TRUE(f.facts.asked);
  f.call.trigger = 0;
  ASSERT_TRUE(f.run(0));
  EXPECT_TRUE(f.facts.asked_again_listed);
  EXPECT_FALSE(f.facts.asked);
}

TEST(GateArguments, AnInstanceRowFollowsItsActiveFlagAndCarriesItsArguments) {
  Fixture f;
  ResourceRow member;
  member.family_member = FamilyMemberSource{"n:1", {Value::number(7)}, false, 0, false, false};
  f.rows.append_row(member);
  f.work.add_member(3);
  auto closed = gate_and_arguments(f.plan, f.rows, f.call, f.services, 3, 3, f.facts);
  EXPECT_EQ(closed, GateOutcome::GateClosed);
  EXPECT_TRUE(f.services.evaluated.empty());  // the gate is not evaluated
  f.rows.row_for_change(3).family_member->gate_open = true;
  ASSERT_EQ(gate_and_arguments(f.plan, f.rows, f.call, f.services, 3, 3, f.facts), GateOutcome::Ready);
  EXPECT_TRUE(f.facts.from_instance);
  EXPECT_EQ(f.facts.arguments.size(), 1u);
  EXPECT_TRUE(f.services.evaluated.empty());
}

TEST(GateArguments, AMemberWaitsForItsUpstreamAndTakesItsChangedAnswer) {
  Fixture f;
  EXPECT_EQ(f.run(1), GateOutcome::Postponed);
  f.work.finished[0] = 1;
  ASSERT_EQ(f.run(1), GateOutcome::Ready);
  EXPECT_FALSE(f.facts.upstream);
  auto answer = std::make_shared<SharedAnswer>();
  answer->value = Value::number(5);
  f.work.shared[0] = answer;
  f.work.changed[0] = 1;
  ASSERT_EQ(f.run(1), GateOutcome::Ready);
  ASSERT_TRUE(f.facts.upstream);
  EXPECT_EQ(f.facts.upstream->as_number(), 5);
}

TEST(GateArguments, AMemberOfAListedFamilyAddsWhatItReadToTheFamilysRecords) {
  Fixture f;
  // A row carrying its own copy of "feed", in family 2's listed entry.
  ResourceRow own;
  own.inline_plan_row = f.plan.resources[0];
  own.family_key = 2;
  f.rows.append_row(own);
  f.work.add_member(3);
  ListedFamily listed;
  listed.rows = {3};
  listed.order = {3};
  listed.argument_reads.resize(2);
  listed.argument_reads[1] = {{PlanRead::Kind::Derive, 9}};
  f.call.pass_state.families[2] = listed;
  f.services.family_records = true;
  f.services.answers[1] = Evaluated{Value::boolean(true), false, {{PlanRead::Kind::Resource, 4}}};
  f.services.answers[2] = Evaluated{Value::number(2), false, {{PlanRead::Kind::Derive, 1}}};
  f.services.answers[3] = Evaluated{Value::number(3), false, {{PlanRead::Kind::Derive, 0}, {PlanRead::Kind::Derive, 9}}};
  ASSERT_EQ(gate_and_arguments(f.plan, f.rows, f.call, f.services, 3, 3, f.facts), GateOutcome::Ready);
  const auto& entry = std::get<ListedFamily>(f.call.pass_state.families.at(2));
  EXPECT_EQ(entry.gate_reads, (std::vector<PlanRead>{{PlanRead::Kind::Resource, 4}}));
  EXPECT_EQ(entry.argument_reads[0], (std::vector<PlanRead>{{PlanRead::Kind::Derive, 1}}));
  EXPECT_EQ(entry.argument_reads[1], (std::vector<PlanRead>{{PlanRead::Kind::Derive, 0}, {PlanRead::Kind::Derive, 9}}));
}

TEST(GateArguments, AFamilyRowGoesToTheFamilySteps) {
  Fixture f;
  EXPECT_EQ(f.run(2), GateOutcome::Family);
  EXPECT_TRUE(f.services.evaluated.empty());
}

}  // namespace
}  // namespace runner
