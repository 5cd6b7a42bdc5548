// runner_scenario FILE: runs one turn scenario and prints its log.

#include <cstdio>
#include <fstream>
#include <sstream>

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
  std::string log = runner::scenario::run_scenario(text.str());
  std::fwrite(log.data(), 1, log.size(), stdout);
  return log.find("error line ") == std::string::npos ? 0 : 1;
}
