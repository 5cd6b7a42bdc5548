#include "runner/builtins/text_ops.h"

#include <gtest/gtest.h>

#include <cmath>

namespace runner {
namespace {

constexpr const char* kEmoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
constexpr const char* kFffd = "\xEF\xBF\xBD";

std::string slice(std::string_view s, double a, double b) {
  std::uint64_t len = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) len += c >= 0xF0 ? 2 : 1;
  }
  return utf16_slice(s, clamp_position(a, len), clamp_position(b, len));
}

TEST(TextOps, SliceByUtf16Units) {
  EXPECT_EQ(slice(kEmoji, 0, 1), kFffd);
  EXPECT_EQ(slice(kEmoji, 1, 2), kFffd);
  EXPECT_EQ(slice(kEmoji, 0, 2), kEmoji);
  EXPECT_EQ(slice(kEmoji, 1, 1), "");
  EXPECT_EQ(slice("abc", -2, 3), "bc");
  EXPECT_EQ(slice("abc", 2, 1), "");
  EXPECT_EQ(slice("abc", NAN, 1), "a");
  EXPECT_EQ(slice("abc", -100, 100), "abc");
  EXPECT_EQ(slice("\xC3\xA9"
                  "b",
                  1, 2),
            "b");
}

TEST(TextOps, IndexOfCountsUtf16) {
  EXPECT_EQ(utf16_index_of("\xC3\xA9"
                           "b",
                           "b"),
            1);
  EXPECT_EQ(utf16_index_of(std::string(kEmoji) + "b", "b"), 2);
  EXPECT_EQ(utf16_index_of("ab", ""), 0);
  EXPECT_EQ(utf16_index_of("ab", "x"), -1);
}

TEST(TextOps, SplitOnUnitsAndSeparators) {
  EXPECT_EQ(split_utf16_units("ab"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split_utf16_units(kEmoji), (std::vector<std::string>{kFffd, kFffd}));
  EXPECT_TRUE(split_utf16_units("").empty());
  EXPECT_EQ(split_on("a,b,", ","), (std::vector<std::string_view>{"a", "b", ""}));
  EXPECT_EQ(split_on("", ","), (std::vector<std::string_view>{""}));
  EXPECT_EQ(split_on("aaa", "aa"), (std::vector<std::string_view>{"", "a"}));
}

TEST(TextOps, ReplaceAll) {
  struct Case {
    std::string text, pattern, replacement, out;
  } cases[] = {
      {"abc", "", "r", "rarbrcr"},
      {"", "", "r", "r"},
      {"aXa", "a", "[$&]", "[a]X[a]"},
      {"aXa", "X", "$$", "a$a"},
      {"aXa", "X", "$1", "a$1a"},
      {"aXa", "X", "$", "a$a"},
      {"aXb", "X", "<$`|$'>", "a<a|b>b"},
      {"ab", "", "$`", "aabab"},
      {kEmoji, "", "r", std::string("r") + kFffd + "r" + kFffd + "r"},
      {"xyz", "q", "r", "xyz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_all(c.text, c.pattern, c.replacement), c.out) << c.text << c.replacement;
  }
  std::string big(1 << 20, 'a');
  EXPECT_EQ(replace_all(big, "a", std::string(100, 'b')), std::nullopt);
}

TEST(TextOps, EscapesAndEncoders) {
  EXPECT_EQ(escape_html_text("a<b"), "a&lt;b");
  EXPECT_EQ(escape_html_text("\"&'<>"), "&quot;&amp;&#39;&lt;&gt;");
  EXPECT_EQ(css_value_text("a\"b'c<d>e;f:g"), "abcdefg");
  EXPECT_EQ(css_value_text("12px; color: red"), "12px color red");
  EXPECT_EQ(css_value_text("x\xC2\x85y\xC2\xA0z"), "xy\xC2\xA0z");
  EXPECT_EQ(encode_uri_component(" \xC3\xA9"), "%20%C3%A9");
  EXPECT_EQ(encode_uri_component("a/b-_.!~*'()"), "a%2Fb-_.!~*'()");
}

TEST(TextOps, CaseMappingAndTrim) {
  EXPECT_EQ(upper_case_bounded("\xC3\x9F", kTextLimit), "SS");
  EXPECT_EQ(lower_case_bounded("\xCE\x9F\xCE\xA3", kTextLimit), "\xCE\xBF\xCF\x82");  // final sigma
  EXPECT_EQ(upper_case_bounded("\xC3\x9F\xC3\x9F", 3), std::nullopt);
  EXPECT_EQ(upper_case_bounded("\xC3\x9F\xC3\x9F", 4), "SSSS");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 a b\t\xC2\xA0"), "a b");
  EXPECT_EQ(trim_white_space(" \xC2\x85"), "");
}

}  // namespace
}  // namespace runner
