#pragma once
// Scenario files checked against their golden logs: every ".scn" file of a
// folder is run and its output compared with the ".log" file beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace runner::testing_support {

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs each scenario in `dir` through `run`; `seen` counts them. Stops at
// the first scenario without a golden log.
inline void expect_golden_scenarios(const std::filesystem::path& dir,
                                    const std::function<std::string(const std::string&)>& run,
                                    int& seen) {
  seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".scn") continue;
    ++seen;
    auto golden = entry.path();
    golden.replace_extension(".log");
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(run(read_all(entry.path())), read_all(golden)) << entry.path();
  }
}

}  // namespace runner::testing_support
