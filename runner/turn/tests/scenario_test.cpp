// Every scenario in scenarios/ against its golden log (regenerate with
// scenarios/regenerate.sh after a change meant to alter them).

#include <gtest/gtest.h>

#include "runner/testing/golden_scenarios.h"
#include "runner/turn/testing/scenario.h"

namespace runner {
namespace {

TEST(TurnScenarios, EachScenarioMatchesItsGoldenLog) {
  int seen = 0;
  auto run = [](const std::string& text) { return scenario::run_scenario(text); };
  ASSERT_NO_FATAL_FAILURE(
      testing_support::expect_golden_scenarios(std::filesystem::path(ORV_TEST_DIR) / "scenarios", run, seen));
  EXPECT_GE(seen, 5);
}

TEST(TurnScenarios, UnreadableStepsAreReportedWithTheirLine) {
  EXPECT_EQ(scenario::run_scenario("frame 1\n"), "error line 1: no runtime: the scenario starts with create\n");
  EXPECT_EQ(scenario::run_scenario("create\n\ntimer 1 due 5\n"),
            "create clock 0\ntimer 1 due 5\nerror line 3: timer ID at DUE ...\n");
}

}  // namespace
}  // namespace runner
