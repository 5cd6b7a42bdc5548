#include "textflow/linebreak.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textflow/unicode.h"

namespace textflow {
namespace {

using Breaks = std::vector<std::uint64_t>;

Breaks breaks(std::string_view text, bool preserve = false, std::vector<std::uint64_t> complex = {}) {
  return break_opportunities(text, complex, preserve);
}

TEST(BreakOpportunities, DocumentedCases) {
  struct Row {
    const char* text;
    bool preserve;
    Breaks want;
  };
  const Row rows[] = {
      {"", false, {0}},
      {"a", false, {1}},
      {"a b", false, {2, 3}},
      {"a  b", false, {3, 4}},
      {"line\nnext", false, {5, 9}},
      {"a\rb", false, {2, 3}},       // CR as a space
      {"a\rb", true, {3}},           // preserved CR: no break either side
      {"a \rb", true, {2, 4}},       // space, CR: break before the CR
      {"e-mail", false, {2, 6}},
      {"ABCD-1234", false, {5, 9}},
      {"x -5", false, {2, 4}},
      {"-abc", false, {1, 4}},                         // ASCII hyphen: pair table
      {"\xE2\x80\x90" "abc", false, {6}},              // U+2010 word-initial: no break
      {"\xE2\x82\xAC(3)", false, {6}},                 // € ( 3: a number follows
      {"\xE2\x82\xAC(x)", false, {3, 6}},
      {"$(3)", false, {4}},
      {"$(x)", false, {4}},
      // 日本「語」: a break before 「 and none after it.
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x8C\xE8\xAA\x9E\xE3\x80\x8D", false, {3, 6, 15}},
      // あぁ: the small kana is CJ, resolved as ID.
      {"\xE3\x81\x82\xE3\x81\x81", false, {3, 6}},
  };
  for (const auto& r : rows) EXPECT_EQ(breaks(r.text, r.preserve), r.want) << r.text;
}

TEST(BreakOpportunities, ComplexContextBreaksComeFromTheCaller) {
  const std::string thai = "\xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\x81\xE0\xB8\xB2";  // ก า ก า
  EXPECT_EQ(breaks(thai), (Breaks{12}));
  EXPECT_EQ(breaks(thai, false, {6}), (Breaks{6, 12}));
  EXPECT_EQ(breaks(thai, false, {3, 9}), (Breaks{3, 9, 12}));
}

TEST(BreakOpportunities, CombiningMarkAfterSpaceIsProposedButSplitsACluster) {
  const std::string text = "a \xCC\x81x";  // a, space, U+0301, x
  const auto b = breaks(text);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.front(), 2u);
  EXPECT_TRUE(splits_cluster(text, 2));
  EXPECT_FALSE(splits_cluster(text, 0));
  EXPECT_FALSE(splits_cluster(text, text.size()));
}

TEST(BreakOpportunities, ListIsAscendingAndEndsWithLength) {
  const std::string text = "Hello, world! \xE4\xBD\xA0\xE5\xA5\xBD (test) 12.5% e-mail\n\xE2\x80\x9Cq\xE2\x80\x9D";
  for (bool preserve : {false, true}) {
    const auto b = breaks(text, preserve);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), text.size());
    for (std::size_t i = 1; i < b.size(); ++i) EXPECT_LT(b[i - 1], b[i]);
    EXPECT_GT(b.front(), 0u);
  }
}

TEST(ClusterContinuation, Rules) {
  EXPECT_TRUE(continues_cluster(0x0301, U'a'));       // CM
  EXPECT_TRUE(continues_cluster(0x1F3FB, 0x1F44D));   // skin tone
  EXPECT_TRUE(continues_cluster(0xFE0F, 0x2764));     // variation selector
  EXPECT_TRUE(continues_cluster(0x1F467, 0x200D));    // after ZWJ
  EXPECT_TRUE(continues_cluster(0x0915, 0x094D));     // after a virama
  EXPECT_TRUE(continues_cluster(0xE0300, U'a'));      // above U+E0200
  EXPECT_FALSE(continues_cluster(U'b', U'a'));
  EXPECT_FALSE(continues_cluster(0x4E00, U'a'));
}

TEST(TextBreaksHostCall, Utf16PositionsAndRefusals) {
  const std::string text = "a\xC3\xA9 b";  // aé b
  std::uint32_t out[8] = {};
  EXPECT_EQ(loram_text_breaks(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), nullptr,
                              0, out, 8),
            2u);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 4u);
  // Counted past the capacity, written only up to it.
  std::uint32_t one[1] = {};
  EXPECT_EQ(loram_text_breaks(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), nullptr,
                              0, one, 1),
            2u);
  EXPECT_EQ(one[0], 3u);
  // Empty text: the single position 0.
  EXPECT_EQ(loram_text_breaks(nullptr, 0, nullptr, 0, out, 8), 1u);
  EXPECT_EQ(out[0], 0u);
  // Refusals.
  EXPECT_EQ(loram_text_breaks(nullptr, 3, nullptr, 0, out, 8), 0u);
  const std::string bad = "a\xFF";
  EXPECT_EQ(loram_text_breaks(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size(), nullptr,
                              0, out, 8),
            0u);
  EXPECT_EQ(loram_text_breaks(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), nullptr,
                              2, out, 8),
            0u);
  EXPECT_EQ(loram_text_breaks(reinterpret_cast<const std::uint8_t*>(text.data()),
                              std::uint64_t{1} << 63, nullptr, 0, out, 8),
            0u);
}

TEST(TextBreaksHostCall, ComplexOffsetsInsideSurrogatePairsAreDropped) {
  // ก U+1F600 ก ก : the complex offset 2 falls inside the emoji's pair.
  const std::string text = "\xE0\xB8\x81\xF0\x9F\x98\x80\xE0\xB8\x81\xE0\xB8\x81";
  const std::uint32_t complex[] = {2, 4};
  std::uint32_t out[8] = {};
  const auto n = loram_text_breaks(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                   complex, 2, out, 8);
  ASSERT_GE(n, 1u);
  EXPECT_EQ(out[n - 1], 5u);
  for (std::uint64_t i = 0; i < n; ++i) EXPECT_NE(out[i], 2u);
}

TEST(UnicodeData, EastAsianSetIsTheUnicode16One) {
  EXPECT_TRUE(is_east_asian(0x1100));
  EXPECT_TRUE(is_east_asian(0x115F));
  EXPECT_FALSE(is_east_asian(0x1160));
  EXPECT_TRUE(is_east_asian(0x20A9));
  EXPECT_TRUE(is_east_asian(0x4DC0));   // hexagram: wide from 16.0 on
  EXPECT_TRUE(is_east_asian(0x3FFFD));
  EXPECT_FALSE(is_east_asian(0x3FFFE));
  EXPECT_FALSE(is_east_asian(U'a'));
  EXPECT_EQ(line_break_class(0x0E01), LineBreakClass::SA);
  EXPECT_TRUE(is_complex_mark(0x0E31));
  EXPECT_EQ(bidi_group(0x05D0), BidiGroup::R);
  EXPECT_EQ(bidi_group(0x0627), BidiGroup::AL);
  EXPECT_EQ(bidi_group(U'a'), BidiGroup::L);
  EXPECT_EQ(bidi_group(0x2029), BidiGroup::B);
  EXPECT_EQ(bidi_group(0x2067), BidiGroup::RLI);
}

}  // namespace
}  // namespace textflow
