// Every scenario in scenarios/ against its golden log (regenerate with
// scenarios/regenerate.sh after a change meant to alter them).

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "runner/turn/testing/scenario.h"

namespace runner {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(TurnScenarios, EachScenarioMatchesItsGoldenLog) {
  std::filesystem::path dir = std::filesystem::path(ORV_TEST_DIR) / "scenarios";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".scn") continue;
    ++seen;
    auto golden = entry.path();
    golden.replace_extension(".log");
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(scenario::run_scenario(read_all(entry.path())), read_all(golden)) << entry.path();
  }
  EXPECT_GE(seen, 5);
}

TEST(TurnScenarios, UnreadableStepsAreReportedWithTheirLine) {
  EXPECT_EQ(scenario::run_scenario("frame 1\n"), "error line 1: no runtime: the scenario starts with create\n");
  EXPECT_EQ(scenario::run_scenario("create\n\ntimer 1 due 5\n"),
            "create clock 0\ntimer 1 due 5\nerror line 3: timer ID at DUE ...\n");
}

}  // namespace
}  // namespace runner
