#include "base/json_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace base {
namespace {

// Each text starts with the digits (what follows `\u`).
TEST(JsonHexEscape, ReadsUnitsAndPairs) {
  struct Case {
    std::string_view text;
    char32_t code_point;
    std::size_t end;
  };
  const Case cases[] = {
      {"0041", U'A', 4},
      {"00e9x", U'\u00e9', 4},
      {"20AC", U'\u20ac', 4},
      {"FFFF", U'\uffff', 4},
      {"D83D\\uDE00", U'\U0001F600', 10},
      {"dbff\\udfffrest", U'\U0010FFFF', 10},
      {"D800\\uDC00", U'\U00010000', 10},
  };
  for (const Case& c : cases) {
    auto got = read_json_hex_escape(c.text, 0);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->code_point, c.code_point) << c.text;
    EXPECT_EQ(got->end, c.end) << c.text;
  }
}

TEST(JsonHexEscape, ReportsWhereAndWhy) {
  using F = HexEscapeFault;
  struct Case {
    std::string_view text;
    F fault;
    std::size_t at;
    std::size_t digits;
  };
  const Case cases[] = {
      {"", F::End, 0, 0},
      {"12", F::End, 2, 0},
      {"12G4", F::BadDigit, 2, 0},
      {"+041", F::BadDigit, 0, 0},       // no plus sign unless asked for
      {"DE00", F::LoneSurrogate, 3, 0},  // a trailing surrogate first
      {"D83D", F::End, 4, 0},
      {"D83D\\", F::End, 5, 0},
      {"D83Dx", F::NoSecondEscape, 4, 0},
      {"D83D\\n", F::NoSecondEscape, 5, 0},
      {"D83D\\u00", F::End, 8, 6},
      {"D83D\\u0041", F::LoneSurrogate, 9, 6},  // second escape not a trailing one
      {"D83D\\uD83D", F::LoneSurrogate, 9, 6},
      {"D83D\\uZE00", F::BadDigit, 6, 6},
  };
  for (const Case& c : cases) {
    auto got = read_json_hex_escape(c.text, 0);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().fault, c.fault) << c.text;
    EXPECT_EQ(got.error().at, c.at) << c.text;
    EXPECT_EQ(got.error().digits, c.digits) << c.text;
  }
}

TEST(JsonHexEscape, StartsWhereToldAndTakesAPlusSignWhenAsked) {
  auto mid = read_json_hex_escape("\"\\u0041\"", 3);
  ASSERT_TRUE(mid.has_value());
  EXPECT_EQ(mid->code_point, U'A');
  EXPECT_EQ(mid->end, 7u);
  // Past the end is the end, not a read out of bounds.
  EXPECT_EQ(read_json_hex_escape("ab", 5).error().fault, HexEscapeFault::End);

  auto plus = read_json_hex_escape("+41", 0, {.plus_sign_first = true});
  EXPECT_EQ(plus.error().fault, HexEscapeFault::End);  // still four characters
  auto plus4 = read_json_hex_escape("+041", 0, {.plus_sign_first = true});
  ASSERT_TRUE(plus4.has_value());
  EXPECT_EQ(plus4->code_point, U'A');
  EXPECT_EQ(read_json_hex_escape("0+41", 0, {.plus_sign_first = true}).error().fault,
            HexEscapeFault::BadDigit);
}

TEST(JsonHexEscape, WithoutPairsEverySurrogateIsLone) {
  const HexEscapeOptions no_pairs{.surrogate_pairs = false};
  for (const char* text : {"D83D\\uDE00", "D800", "DBFF", "DC00", "dfff"}) {
    auto got = read_json_hex_escape(text, 0, no_pairs);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error().fault, HexEscapeFault::LoneSurrogate) << text;
    EXPECT_EQ(got.error().at, 3u) << text;
    EXPECT_EQ(got.error().digits, 0u) << text;
  }
  for (const char* text : {"D7FF", "E000", "0041"})
    EXPECT_TRUE(read_json_hex_escape(text, 0, no_pairs).has_value()) << text;
  // With pairs (the default) the same pair reads as one code point.
  EXPECT_EQ(read_json_hex_escape("D83D\\uDE00", 0)->code_point, U'\U0001F600');
}

}  // namespace
}  // namespace base
