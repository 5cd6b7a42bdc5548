#include "runner/settlement/work/settlement_work.h"

#include <gtest/gtest.h>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/resources/resource_table.h"

namespace runner {
namespace {

struct Echo : SourceAnswers {
  int asks = 0;
  AskOutcome ask(std::string_view, std::string_view, std::span<const plan::Value> arguments) override {
    ++asks;
    return arguments.empty() ? plan::Value::number(0) : arguments[0];
  }
};

TEST(SettlementWork, RowsNamedFromOutsideThatAreGoneAreLeftOut) {
  plan::testing::PlanBuilder b("t");
  auto num = b.number_type();
  b.slot("s", num, plan::testing::assemble_into(b, "Number 4\nReturn"));
  plan::ResourceRow r{};
  r.name = b.str("r");
  r.source = b.str("echo");
  r.ty = num;
  r.args = {b.add(plan::ArgRow{plan::testing::assemble_into(b, "LoadSlot 0\nReturn")}), 1};
  b.add(r);
  plan::Plan plan = b.build();
  ResourceTable rows(std::vector<ResourceRow>(1));
  auto echo = std::make_shared<Echo>();
  RunnerSettlement settlement(plan, rows, echo);
  std::vector<std::uint32_t> asked;
  ASSERT_TRUE(settlement.run_settlement_work(asked, true));
  EXPECT_EQ(echo->asks, 1);
  EXPECT_EQ(settlement.row_value(0)->as_number(), 4);
  asked = {7};
  auto again = settlement.run_settlement_work(asked, false, {7, 9});
  ASSERT_TRUE(again);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(echo->asks, 1);  // nothing changed: the answer is kept
}

}  // namespace
}  // namespace runner
