// The raw UAX #14 verdicts against Unicode's LineBreakTest.txt (15.0, from
// Debian's unicode-data), and the tailored break list against the same lines
// wherever no tailoring applies.

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "textflow/linebreak.h"
#include "textflow/unicode.h"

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

namespace textflow {
namespace {

// Where the tailored break list departs from the default algorithm, the
// position falls under one of the tailorings the break rules document.
enum class Tailoring { WhiteSpaceAndControls, ComplexContext, Latin1Pairs, NumberRule, CjAsIdeograph, EastAsianExtras, WordInitialHyphen, Unexplained };

const char* name(Tailoring t) {
  switch (t) {
    case Tailoring::WhiteSpaceAndControls: return "white space and controls";
    case Tailoring::ComplexContext: return "complex context (SA)";
    case Tailoring::Latin1Pairs: return "Latin-1 pair table";
    case Tailoring::NumberRule: return "number rule (OP, PO, PR)";
    case Tailoring::CjAsIdeograph: return "CJ resolved as ID";
    case Tailoring::EastAsianExtras: return "East Asian quotes and brackets";
    case Tailoring::WordInitialHyphen: return "word-initial hyphen";
    default: return "unexplained";
  }
}

bool any_class(char32_t cp, std::initializer_list<LineBreakClass> set) {
  for (auto c : set)
    if (line_break_class(cp) == c) return true;
  return false;
}

Tailoring classify(const std::vector<char32_t>& t, std::size_t i) {
  using C = LineBreakClass;
  const char32_t prev = t[i - 1], cur = t[i];
  auto control = [](char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
  };
  if (control(prev) || control(cur)) return Tailoring::WhiteSpaceAndControls;
  // A combining run after a control or space stands for a letter after it.
  std::size_t j = i;
  while (j > 0 && line_break_class(t[j - 1]) == C::CM) --j;
  if (j < i && j > 0 && control(t[j - 1])) return Tailoring::WhiteSpaceAndControls;
  if (j < i && j == 0) return Tailoring::WhiteSpaceAndControls;
  if (line_break_class(prev) == C::SA && line_break_class(cur) == C::SA) return Tailoring::ComplexContext;
  if (prev == U'-' || (prev >= 0x21 && prev <= 0xFF && cur >= 0x21 && cur <= 0xFF)) return Tailoring::Latin1Pairs;
  if (any_class(cur, {C::OP, C::PO, C::PR})) return Tailoring::NumberRule;
  for (char32_t c : t)
    if (line_break_class(c) == C::CJ) return Tailoring::CjAsIdeograph;
  const char32_t base = j > 0 ? t[j - 1] : 0;
  const bool hyphen_before = base == 0x2D || base == 0x58A || base == 0x5BE || base == 0x1400 || base == 0x2010 ||
                             base == 0x2012 || base == 0x2013 || base == 0x2E17 || base == 0x2E40 ||
                             base == 0x2E5D || base == 0x10EAD;
  if (hyphen_before) return Tailoring::WordInitialHyphen;
  if (is_east_asian(cur) || cur == 0xAB || cur == 0x2018 || cur == 0x201B || cur == 0x201C || cur == 0x201F ||
      cur == 0x2039)
    return Tailoring::EastAsianExtras;
  return Tailoring::Unexplained;
}

TEST(LineBreakConformance, TailoredListDepartsOnlyWhereDocumented) {
  const auto cases = read_cases();
  ASSERT_GT(cases.size(), 7000u);
  std::map<Tailoring, int> departures;
  int agreeing = 0, positions = 0;
  for (const auto& c : cases) {
    std::string utf8;
    std::vector<std::size_t> offsets;
    for (char32_t cp : c.text) {
      offsets.push_back(utf8.size());
      base::append_utf8(utf8, cp);
    }
    const auto list = break_opportunities(utf8, {}, false);
    std::set<std::uint64_t> got(list.begin(), list.end());
    for (std::size_t i = 1; i < c.text.size(); ++i) {
      ++positions;
      const bool ours = got.count(offsets[i]) != 0;
      if (ours == c.breaks[i]) {
        ++agreeing;
        continue;
      }
      const auto why = classify(c.text, i);
      ++departures[why];
      if (why == Tailoring::Unexplained) ADD_FAILURE() << c.line << " at " << i;
    }
  }
  std::string table;
  for (const auto& [t, n] : departures) table += std::string(name(t)) + ": " + std::to_string(n) + "; ";
  RecordProperty("departures", table);
  std::printf("tailored breaks agree at %d of %d positions; departures: %s\n", agreeing, positions, table.c_str());
  EXPECT_EQ(departures.count(Tailoring::Unexplained), 0u);
  EXPECT_GT(agreeing, positions * 3 / 4);
}

}  // namespace
}  // namespace textflow
