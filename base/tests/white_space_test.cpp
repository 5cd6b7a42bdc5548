#include "base/white_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "base/utf.h"

namespace base {
namespace {

// The White_Space code points of the Unicode character database, as the
// golden file lists them.
std::set<char32_t> golden_white_space() {
  std::ifstream in(std::string(ORV_TEST_DIR) + "/golden/white_space.txt");
  std::set<char32_t> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto dots = line.find("..");
    char32_t first = std::stoul(line.substr(0, dots), nullptr, 16);
    char32_t last =
        dots == std::string::npos ? first : std::stoul(line.substr(dots + 2), nullptr, 16);
    for (char32_t c = first; c <= last; ++c)
      out.insert(c);
  }
  return out;
}

TEST(WhiteSpace, EveryCodePointAgreesWithTheCharacterDatabase) {
  const std::set<char32_t> white = golden_white_space();
  ASSERT_EQ(white.size(), 25u) << "the golden file could not be read";
  std::size_t found = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string s;
    append_utf8(s, cp);
    bool expected = white.count(cp) != 0;
    ASSERT_EQ(is_white_space(cp), expected) << std::hex << static_cast<std::uint32_t>(cp);
    std::string framed = "a" + s + "b";
    ASSERT_EQ(white_space_at(framed, 1), expected ? s.size() : 0)
        << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(white_space_before(framed, 1 + s.size()), expected ? s.size() : 0)
        << std::hex << static_cast<std::uint32_t>(cp);
    found += expected;
  }
  EXPECT_EQ(found, white.size());
}

TEST(WhiteSpace, TrimsAndSplitsAtBothEnds) {
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 a b\t\xC2\xA0"), "a b");
  EXPECT_EQ(trim_white_space(" \xC2\x85"), "");
  EXPECT_EQ(trim_start_white_space("\xE2\x80\xAF x "), "x ");
  EXPECT_EQ(trim_end_white_space(" x\xE2\x80\xA8"), " x");
  // Not white space: zero-width space, the byte order mark, a lone lead
  // byte and the cut-off start of a no-break space.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B"), "\xE2\x80\x8B");
  EXPECT_EQ(trim_white_space("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
  EXPECT_EQ(trim_white_space("x\xC2"), "x\xC2");
  EXPECT_EQ(white_space_at("\xC2", 0), 0u);
  EXPECT_EQ(white_space_at("ab", 2), 0u);
  EXPECT_EQ(white_space_before("ab", 0), 0u);
  EXPECT_EQ(white_space_before("ab", 9), 0u);
  auto words = split_white_space_words("\xC2\xA0one\xE3\x80\x80two  \tthree\xE2\x80\x89");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "one");
  EXPECT_EQ(words[1], "two");
  EXPECT_EQ(words[2], "three");
  EXPECT_TRUE(split_white_space_words(" \xC2\xA0 ").empty());
}

}  // namespace
}  // namespace base
