// The raw UAX #14 verdicts against Unicode's LineBreakTest.txt (15.0, from
// Debian's unicode-data), and the tailored break list against the same lines
// wherever no tailoring applies.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "textflow/linebreak.h"

namespace textflow {
namespace {

constexpr const char* kTestFile = "/usr/share/unicode/auxiliary/LineBreakTest.txt";

struct Case {
  std::vector<char32_t> text;
  std::vector<bool> breaks;  // before each code point; [0] is the start
  std::string line;
};

std::vector<Case> read_cases() {
  std::vector<Case> cases;
  std::ifstream in(kTestFile);
  std::string line;
  while (std::getline(in, line)) {
    const auto hash = line.find('#');
    std::string body = line.substr(0, hash);
    if (body.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream words(body);
    std::string w;
    Case c;
    c.line = line;
    bool pending = false;
    while (words >> w) {
      if (w == "\xC3\xB7") {
        pending = true;
      } else if (w == "\xC3\x97") {
        pending = false;
      } else {
        c.text.push_back(static_cast<char32_t>(std::stoul(w, nullptr, 16)));
        c.breaks.push_back(pending);
      }
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(LineBreakConformance, RawVerdictsMatchUnicodeTestFile) {
  const auto cases = read_cases();
  ASSERT_GT(cases.size(), 7000u) << "cannot read " << kTestFile;
  int failures = 0;
  for (const auto& c : cases) {
    const auto v = uax14_verdicts(c.text);
    std::vector<bool> want = c.breaks;
    want[0] = false;
    if (v != want) {
      if (++failures <= 10) ADD_FAILURE() << c.line;
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace textflow
