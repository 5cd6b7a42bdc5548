// Every settlement scenario in scenarios/ against its golden log (regenerate
// with scenarios/regenerate.sh after a change meant to alter them).

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "runner/settlement/work/testing/settlement_scenario.h"

namespace runner {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(SettlementScenarios, EachScenarioMatchesItsGoldenLog) {
  std::filesystem::path dir = std::filesystem::path(ORV_TEST_DIR) / "scenarios";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".scn") continue;
    ++seen;
    auto golden = entry.path();
    golden.replace_extension(".log");
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    scenario::SettlementScenario extension;
    EXPECT_EQ(scenario::run_scenario(read_all(entry.path()), &extension), read_all(golden)) << entry.path();
  }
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
