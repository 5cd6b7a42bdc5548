#include "textflow/paragraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "base/utf.h"
#include "textflow/walker.h"

namespace textflow {
namespace {

// Words of width 30 separated by spaces of 10: candidate k ends at 40k+30.
std::vector<BreakCandidate> words(int n, float word = 30, float space = 10) {
  std::vector<BreakCandidate> c;
  for (int k = 0; k < n; ++k) {
    const float end = static_cast<float>(k) * (word + space) + word;
    c.push_back({end, end + space, false});
  }
  return c;
}

TEST(BalanceBreaks, Preconditions) {
  const auto four = words(4);
  EXPECT_FALSE(balance_breaks(words(3), {false, 2, 200, 0, 16}));
  EXPECT_FALSE(balance_breaks(four, {false, 1, 200, 0, 16}));
  EXPECT_FALSE(balance_breaks(four, {false, 7, 200, 0, 16}));
  EXPECT_FALSE(balance_breaks(four, {false, 2, 0, 0, 16}));
  EXPECT_FALSE(balance_breaks(four, {false, 2, NAN, 0, 16}));
  EXPECT_FALSE(balance_breaks(words(static_cast<int>(kMaxBalanceCandidates) + 1), {false, 3, 1e6f, 0, 1}));
}

TEST(BalanceBreaks, EvenLines) {
  // Six words in 150: greedy gives 3 + 3 words only if 3 words fit (110 <= 150).
  const auto six = words(6);
  auto r = balance_breaks(six, {false, 2, 150, 0, 1});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::size_t>{2}));
  // Five words in 170 balance as 3 + 2 (a tie with 2 + 3 goes to the later start), not 4 + 1.
  r = balance_breaks(words(5), {false, 2, 170, 0, 1});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::size_t>{2}));
  r = balance_breaks(words(6), {false, 3, 100, 0, 1});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::size_t>{1, 3}));
}

TEST(BalanceBreaks, LineCountMustMatchTarget) {
  // Everything fits in one 1000-wide line plus the line penalty: the cheapest
  // layout does not have 3 lines.
  EXPECT_FALSE(balance_breaks(words(4), {false, 3, 1000, 0, 10}));
  // Nothing fits: a word wider than the width.
  EXPECT_FALSE(balance_breaks(words(4), {false, 2, 20, 0, 1}));
}

TEST(BalanceBreaks, IndentLeavesTheFirstLineAlmostNoRoom) {
  EXPECT_FALSE(balance_breaks(words(4), {false, 2, 150, 150, 1}));
}

TEST(BalanceBreaks, LastLineRuntIsPenalised) {
  // In pretty mode, breaking before the last word costs 10000: with room for
  // all but the last word the paragraph still breaks earlier.
  auto r = balance_breaks(words(5), {true, 2, 150, 0, 1});
  ASSERT_TRUE(r);
  EXPECT_NE((*r)[0], 3u);
}

std::vector<std::string> pieces_of(const CollapseResult& r) { return std::get<Collapsed>(r).pieces; }

TEST(CollapseWhiteSpace, NormalMode) {
  const std::uint64_t one[] = {0};
  auto run = [&](std::string_view t, std::uint8_t mode = kNormal) {
    const std::uint64_t len[] = {t.size()};
    (void)one;
    return collapse_white_space(t, len, mode);
  };
  EXPECT_EQ(pieces_of(run("  a  b  ")), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(pieces_of(run("a\nb")), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(pieces_of(run("a\n\xE2\x80\x8B")), (std::vector<std::string>{"a\xE2\x80\x8B"}));
  EXPECT_TRUE(std::holds_alternative<CollapseUnchanged>(run("a b")));
  EXPECT_TRUE(std::holds_alternative<CollapseUnchanged>(run("  a", kPreWrap)));
  EXPECT_TRUE(std::holds_alternative<CollapseUnchanged>(run("  a", kPre)));
  const auto tab = run("a\tb");
  EXPECT_EQ(pieces_of(tab), (std::vector<std::string>{"a b"}));
  EXPECT_TRUE(std::get<Collapsed>(tab).map.empty());
}

TEST(CollapseWhiteSpace, OffsetMap) {
  const std::string t = "  \xC3\xA9  \xF0\x9F\x98\x80 x ";  // two spaces, é, two spaces, U+1F600, space, x, space
  const std::uint64_t len[] = {t.size()};
  const auto r = collapse_white_space(t, len, kNormal);
  const auto& c = std::get<Collapsed>(r);
  EXPECT_EQ(c.pieces[0], "\xC3\xA9 \xF0\x9F\x98\x80 x");
  const std::vector<CollapseMapEntry> want = {{0, 0, 2}, {3, 2, 3}, {9, 6, 4}};
  EXPECT_EQ(c.map, want);
}

TEST(CollapseWhiteSpace, PreLine) {
  const std::string t = "a  \n  b\tc";
  const std::uint64_t len[] = {t.size()};
  const auto r = collapse_white_space(t, len, kPreLine);
  EXPECT_EQ(pieces_of(r), (std::vector<std::string>{"a\nb c"}));
}

TEST(CollapseWhiteSpace, RunCrossingPiecesGoesToTheFirst) {
  const std::string t = "a  b";
  const std::uint64_t len[] = {2, 2};  // "a " | " b"
  EXPECT_EQ(pieces_of(collapse_white_space(t, len, kNormal)), (std::vector<std::string>{"a ", "b"}));
}

TEST(CollapseWhiteSpace, MalformedInput) {
  const std::string t = "\xC3\xA9  x";
  const std::uint64_t inside[] = {1, 4};
  EXPECT_TRUE(std::holds_alternative<CollapseFailed>(collapse_white_space(t, inside, kNormal)));
  const std::uint64_t past[] = {2, 9};
  EXPECT_TRUE(std::holds_alternative<CollapseFailed>(collapse_white_space(t, past, kNormal)));
  const std::uint64_t huge[] = {2, ~std::uint64_t{0}};
  EXPECT_TRUE(std::holds_alternative<CollapseFailed>(collapse_white_space(t, huge, kNormal)));
  const std::uint64_t part[] = {2};
  EXPECT_TRUE(std::holds_alternative<CollapseUnchanged>(collapse_white_space(t, part, kNormal)));
  EXPECT_TRUE(std::holds_alternative<CollapseUnchanged>(collapse_white_space(t, {}, kNormal)));
  const std::string bad = "a\xFF  b";
  const std::uint64_t all[] = {bad.size()};
  EXPECT_TRUE(std::holds_alternative<CollapseFailed>(collapse_white_space(bad, all, kNormal)));
}

TEST(ParagraphDirections, Rules) {
  using V = std::vector<std::uint8_t>;
  EXPECT_EQ(paragraph_directions("\xD7\x90" "abc", false), V{1});
  // Latin inside an RLI ... PDI isolate, Hebrew after it.
  EXPECT_EQ(paragraph_directions("\xE2\x81\xA7" "abc\xE2\x81\xA9\xD7\x90", false), V{1});
  EXPECT_EQ(paragraph_directions("ab\r\ncd", true), (V{0, 0}));
  EXPECT_EQ(paragraph_directions("abc\n", true), (V{0, 1}));
  EXPECT_EQ(paragraph_directions("", true), V{1});
  EXPECT_EQ(paragraph_directions("123", false), V{0});
}

TEST(ParagraphDirections, MatchUnicodeBidiCharacterTest) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  ASSERT_TRUE(in) << "cannot read BidiCharacterTest.txt";
  std::string line;
  int checked = 0, failures = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string cps, dir, level;
    std::getline(fields, cps, ';');
    std::getline(fields, dir, ';');
    std::getline(fields, level, ';');
    if (dir != "2") continue;  // only auto direction is decided by P2/P3
    std::istringstream hex(cps);
    std::string h, text;
    while (hex >> h) base::append_utf8(text, static_cast<char32_t>(std::stoul(h, nullptr, 16)));
    const auto got = paragraph_directions(text, false);
    if (got.size() != 1) continue;  // texts holding a paragraph separator
    ++checked;
    if (got[0] != std::stoi(level) && ++failures <= 5) ADD_FAILURE() << line;
  }
  EXPECT_EQ(checked, 28);  // every line whose direction is decided by rules P2 and P3
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace textflow
