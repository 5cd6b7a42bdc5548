// The checkpoint over the settled state: rolling back puts back exactly what
// the settlements inside it changed, also through nested checkpoints, and
// keeping leaves their work in place.

#include <gtest/gtest.h>

#include "base/fault.h"
#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/resources/resource_table.h"
#include "runner/settlement/work/settlement_work.h"

namespace runner {
namespace {

struct NoSources : SourceAnswers {
  AskOutcome ask(std::string_view resource, std::string_view, std::span<const plan::Value>) override {
    return AskFailure{std::string(resource), 5, "no sources here"};
  }
};

// Three slots, each doubled by a derive, and a derive over all three.
plan::Plan small_plan() {
  plan::testing::PlanBuilder b("checkpoint");
  auto num = b.number_type();
  for (int i = 0; i < 3; ++i)
    b.slot("s" + std::to_string(i), num, plan::testing::assemble_into(b, "Number 1\nReturn"));
  for (int i = 0; i < 3; ++i)
    b.derive("d" + std::to_string(i), num,
             plan::testing::assemble_into(b, "LoadSlot " + std::to_string(i) + "\nNumber 2\nMul\nReturn"));
  b.derive("sum", num, plan::testing::assemble_into(b, "LoadSlot 0\nLoadSlot 1\nAdd\nLoadSlot 2\nAdd\nReturn"));
  return b.build();
}

struct Fixture {
  plan::Plan plan = small_plan();
  ResourceTable rows;
  RunnerSettlement settlement{plan, rows, std::make_shared<NoSources>()};
  std::vector<std::uint32_t> asked;
  void settle() { ASSERT_TRUE(settlement.run_settlement_work(asked, false).has_value()); }
  double derive(std::string_view name) { return settlement.derive_value(*settlement.derive_named(name))->as_number(); }
};

TEST(SettledStateCheckpoint, RollBackPutsBackWhatTheSettlementsChanged) {
  Fixture f;
  ASSERT_TRUE(f.settlement.run_settlement_work(f.asked, true).has_value());
  const std::string before = f.settlement.dump();
  const std::uint64_t evaluations = f.settlement.state().derives.evaluations;

  SettledStateMark mark = f.settlement.open_state_checkpoint();
  f.settlement.write_slot(0, plan::Value::number(5));
  f.settle();
  f.settlement.write_slot(0, plan::Value::number(7));  // a second change copies nothing more
  f.settlement.write_slot(2, plan::Value::number(3));
  f.settle();
  EXPECT_EQ(f.derive("d0"), 14);
  EXPECT_EQ(f.derive("sum"), 11);
  f.settlement.roll_back_state(mark);

  EXPECT_EQ(f.settlement.dump(), before);
  EXPECT_EQ(f.settlement.state().derives.evaluations, evaluations);
  EXPECT_EQ(f.settlement.slots()[0].as_number(), 1);
  EXPECT_EQ(f.settlement.slots()[2].as_number(), 1);
  EXPECT_EQ(f.settlement.open_state_checkpoints(), 0u);
  // The settled slots came back too: the same write again is a change.
  f.settlement.write_slot(0, plan::Value::number(5));
  f.settle();
  EXPECT_EQ(f.derive("d0"), 10);
  EXPECT_EQ(f.derive("sum"), 7);
}

TEST(SettledStateCheckpoint, NestedCheckpointsKeptInsideRollBackWithTheOuter) {
  Fixture f;
  ASSERT_TRUE(f.settlement.run_settlement_work(f.asked, true).has_value());
  const std::string before = f.settlement.dump();

  SettledStateMark outer = f.settlement.open_state_checkpoint();
  f.settlement.write_slot(1, plan::Value::number(4));
  f.settle();
  const std::string middle = f.settlement.dump();
  SettledStateMark inner = f.settlement.open_state_checkpoint();
  f.settlement.write_slot(1, plan::Value::number(9));
  f.settle();
  f.settlement.roll_back_state(inner);
  EXPECT_EQ(f.settlement.dump(), middle);
  EXPECT_EQ(f.settlement.slots()[1].as_number(), 4);

  inner = f.settlement.open_state_checkpoint();
  f.settlement.write_slot(1, plan::Value::number(6));
  f.settle();
  f.settlement.keep_state_changes(inner);
  EXPECT_EQ(f.derive("d1"), 12);
  f.settlement.roll_back_state(outer);
  EXPECT_EQ(f.settlement.dump(), before);
  EXPECT_EQ(f.settlement.slots()[1].as_number(), 1);
}

TEST(SettledStateCheckpoint, KeptChangesStayAndClosingOutOfOrderIsAFault) {
  Fixture f;
  ASSERT_TRUE(f.settlement.run_settlement_work(f.asked, true).has_value());
  SettledStateMark mark = f.settlement.open_state_checkpoint();
  f.settlement.write_slot(2, plan::Value::number(8));
  f.settle();
  f.settlement.keep_state_changes(mark);
  EXPECT_EQ(f.derive("d2"), 16);
  EXPECT_EQ(f.settlement.slots()[2].as_number(), 8);

  SettledStateMark outer = f.settlement.open_state_checkpoint();
  SettledStateMark inner = f.settlement.open_state_checkpoint();
  EXPECT_THROW(f.settlement.keep_state_changes(outer), base::InternalFault);
  f.settlement.keep_state_changes(inner);
  f.settlement.keep_state_changes(outer);
}

}  // namespace
}  // namespace runner
