// runner_scenario FILE: runs one turn scenario (with a fixture plan and its
// settlement when it declares one) and prints its log.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "runner/settlement/work/testing/settlement_scenario.h"
#include "runner/turn/testing/scenario.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: runner_scenario FILE\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "runner_scenario: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  // The plan and settlement steps ride along; scenarios without them run as
  // before.
  runner::scenario::SettlementScenario settlement;
  std::string log = runner::scenario::run_scenario(text.str(), &settlement);
  std::fwrite(log.data(), 1, log.size(), stdout);
  return log.find("error line ") == std::string::npos ? 0 : 1;
}
