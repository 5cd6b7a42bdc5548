#include "runner/vm/derive.h"

#include "runner/plan_index/plan_index.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/testing/vm_fixture.h"

namespace runner::testing {
namespace {

class Derives : public ::testing::Test, public VmFixture {
 protected:
  // An on-demand derive with `body`; its dependency set is the given ids.
  std::uint32_t add_derive(std::string_view body, bool cached, std::vector<std::uint64_t> ids = {},
                           OwnerArm owner = {}) {
    plan.derives.push_back(DeriveInfo{owner, add_text(body), true, cached, "d"});
    plan_index::DepRecord d;
    for (std::uint64_t id : ids)
      d.reads.set(id);
    deps_.derives_records.push_back(d);
    deps_.present = true;
    deps_.slots = static_cast<std::uint32_t>(slots_.size());
    deps_.derives = static_cast<std::uint32_t>(plan.derives.size());
    env.derive_deps = &deps_;
    return static_cast<std::uint32_t>(plan.derives.size() - 1);
  }
  void set_slots(std::vector<Value> v) {
    slots_ = std::move(v);
    env.slots = slots_;
    deps_.slots = static_cast<std::uint32_t>(slots_.size());
  }
  plan_index::DependencyTables deps_;
  std::vector<Value> slots_;
};

TEST_F(Derives, SettledValuesAndMarks) {
  plan.derives.push_back(DeriveInfo{{}, std::nullopt, false, false, "total"});
  std::vector<Value> settled{Value::absent()};
  std::vector<std::uint8_t> marks{1};
  env.derive_values = settled;
  env.derive_marks = marks;
  EXPECT_EQ(eval_text("LoadDerive 0\nReturn").error(), fault(VmFaultKind::Pending, 0));
  settled[0] = Value::number(4);
  VmContext ctx = VmContext::top_level(env, add_text("LoadDerive 0\nReturn"), shared);
  Machine m;
  EXPECT_EQ(run_to_value(ctx, m)->as_number(), 4);
  EXPECT_TRUE(ctx.read_marked);
  EXPECT_EQ(eval_text("LoadDerive 5\nReturn").error(), fault(VmFaultKind::Malformed, 0));
}

TEST_F(Derives, CachedDeriveRunsOnceUntilWhatItReadChanges) {
  set_slots({plan::text_value("a text longer than fourteen bytes")});
  add_derive("LoadSlot 0\nList 1\nReturn", true, {0});
  plan.slots.push_back(SlotInfo{{}, "s", false, 0});
  auto first = eval_text("LoadDerive 0\nReturn");
  ASSERT_TRUE(first) << vm_fault_text(first.error());
  EXPECT_EQ(derive_cache.evaluations, 1u);
  auto again = eval_text("LoadDerive 0\nReturn");
  EXPECT_EQ(derive_cache.evaluations, 1u);  // reused
  EXPECT_EQ(again->list_block(), first->list_block());
  // An equal text in a new block counts as a change: the body runs again, and
  // its same result keeps the old identity.
  set_slots({plan::text_value("a text longer than fourteen bytes")});
  auto third = eval_text("LoadDerive 0\nReturn");
  EXPECT_EQ(derive_cache.evaluations, 2u);
  EXPECT_EQ(third->list_block(), first->list_block());
  set_slots({plan::text_value("another text, also longer")});
  auto fourth = eval_text("LoadDerive 0\nReturn");
  EXPECT_EQ(derive_cache.evaluations, 3u);
  EXPECT_EQ(fourth->elements()[0].as_text(), "another text, also longer");
}

TEST_F(Derives, ArmOwnedDerivesKeepOneEntryPerStore) {
  plan.arm_regions = {2};
  add_derive("LoadItem 0\nReturn", true, {}, OwnerArm{true, 0});
  deps_.derives_records[0].item_levels = 1;
  auto row1 = std::make_shared<ArmStore>();
  auto row2 = std::make_shared<ArmStore>();
  CodeSpan code = add_text("LoadDerive 0\nReturn");
  env.scopes = {ScopeEntry{0, 2, Value::number(1), std::nullopt, row1}};
  EXPECT_EQ(eval(code)->as_number(), 1);
  env.scopes = {ScopeEntry{1, 2, Value::number(2), std::nullopt, row2}};
  EXPECT_EQ(eval(code)->as_number(), 2);
  EXPECT_EQ(row1->derive_cache.size(), 1u);
  EXPECT_EQ(row2->derive_cache.size(), 1u);
  EXPECT_EQ(derive_cache.evaluations, 2u);
  env.scopes = {ScopeEntry{0, 2, Value::number(1), std::nullopt, row1}};
  EXPECT_EQ(eval(code)->as_number(), 1);
  EXPECT_EQ(derive_cache.evaluations, 2u);
  env.scopes.clear();
  EXPECT_EQ(eval(code).error(), fault(VmFaultKind::BadScope, 0, 0));
}

TEST_F(Derives, DepthAndEvaluationLimits) {
  // derive i loads derive i + 1; the last returns a number.
  for (int i = 0; i < 64; ++i)
    add_derive(fmt::format("LoadDerive {}\nReturn", i + 1), false);
  add_derive("Number 7\nReturn", false);
  EXPECT_EQ(eval_text("LoadDerive 1\nReturn")->as_number(), 7);  // 64 levels
  EXPECT_EQ(eval_text("LoadDerive 0\nReturn").error(), fault(VmFaultKind::CallDepth, 0));

  std::uint32_t leaf = 64;
  std::vector<Value> items(32'769, Value::unit());
  std::vector<Value> params{plan::list_value(items)};
  env.params = params;
  auto over = eval_text(
      fmt::format("LoadParam 0\nMap @e\nLoadDerive {0}\nPop\nLoadDerive {0}\ne:\nReturn", leaf));
  EXPECT_EQ(over.error().kind, VmFaultKind::CallLimit);
}

TEST_F(Derives, GateObjectBypassesTheCache) {
  struct AllowAll : InstructionGate {
    std::optional<VmFault> check(const VmEnv&, const Instruction&) override { return std::nullopt; }
  } gate;
  add_derive("Number 1\nReturn", true);
  VmContext ctx = VmContext::top_level(env, add_text("LoadDerive 0\nReturn"), shared);
  ctx.restricted = true;
  ctx.gate = &gate;
  Machine m;
  EXPECT_EQ(run_to_value(ctx, m)->as_number(), 1);
  EXPECT_EQ(derive_cache.evaluations, 0u);
  EXPECT_TRUE(derive_cache.entries.empty() || !derive_cache.entries[0]);
}

TEST(FailureRecordAt, MissingRecordReadsAsItFailed) {
  std::vector<std::uint8_t> failed{1, 0};
  std::vector<std::optional<FailureRecord>> records{std::nullopt};
  auto r = failure_record_at(failed, records, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->message, "it failed");
  EXPECT_EQ(r->kind, FailureKind::Error);
  EXPECT_FALSE(failure_record_at(failed, records, 1));
  EXPECT_FALSE(failure_record_at(failed, records, 9));
}

}  // namespace
}  // namespace runner::testing
