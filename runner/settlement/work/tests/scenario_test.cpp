// Every settlement scenario in scenarios/ against its golden log (regenerate
// with scenarios/regenerate.sh after a change meant to alter them).

#include <gtest/gtest.h>

#include "runner/settlement/work/testing/settlement_scenario.h"
#include "runner/testing/golden_scenarios.h"

namespace runner {
namespace {

TEST(SettlementScenarios, EachScenarioMatchesItsGoldenLog) {
  int seen = 0;
  auto run = [](const std::string& text) {
    scenario::SettlementScenario extension;
    return scenario::run_scenario(text, &extension);
  };
  ASSERT_NO_FATAL_FAILURE(
      testing_support::expect_golden_scenarios(std::filesystem::path(ORV_TEST_DIR) / "scenarios", run, seen));
  EXPECT_GE(seen, 4);
}

TEST(SettlementScenarios, PlanLinesThatDoNotReadAreReported) {
  scenario::SettlementScenario a;
  EXPECT_EQ(scenario::run_scenario("slot n nonsense = Number 1\n", &a), "error line 1: unknown type nonsense\n");
  scenario::SettlementScenario b;
  EXPECT_EQ(scenario::run_scenario("resource r number SOURCE\n", &b),
            "error line 1: resource NAME TYPE from SOURCE ...\n");
  scenario::SettlementScenario c;
  EXPECT_EQ(scenario::run_scenario("family f number from s each LoadSlot 0; Return key LoadParam 0; Return\n", &c),
            "error line 1: family NAME list<T> from SOURCE each CODE key CODE\n");
  scenario::SettlementScenario d;
  EXPECT_EQ(scenario::run_scenario("derive d number = Nonsense 3\n", &d).substr(0, 13), "error line 1:");
}

}  // namespace
}  // namespace runner
