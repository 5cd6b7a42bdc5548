#include "base/utf.h"

#include <gtest/gtest.h>

#include "base/scope.h"

namespace {

TEST(Utf8, Validation) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"ascii", true},
      {"\xc3\xa9", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xef\xbf\xbf", true},
      {"\xc0\xaf", false},          // overlong
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xc3", false},              // truncated
      {"\x80", false},              // lone continuation
      {"\xff", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
  EXPECT_EQ(base::valid_utf8_prefix("ab\xc3"), 2u);
  EXPECT_EQ(base::sanitize_utf8("a\xffz\xc3"), "a\xef\xbf\xbdz\xef\xbf\xbd");
}

TEST(Utf16, LengthsAndPositions) {
  // "a", "é" (2 bytes), "😀" (4 bytes, two units), "b"
  const std::string s =
      "a\xc3\xa9\xf0\x9f\x98\x80"
      "b";
  EXPECT_EQ(base::utf16_length(s), 5u);
  struct Case {
    std::size_t u16, byte;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 7}, {5, 8}, {99, 8}};
  for (const auto& c : cases)
    EXPECT_EQ(base::utf16_to_byte_offset(s, c.u16), c.byte) << c.u16;
  EXPECT_EQ(base::byte_to_utf16_offset(s, 7), 4u);
  EXPECT_EQ(base::byte_to_utf16_offset(s, 3), 2u);
}

TEST(Utf16, RoundTripAndLoneSurrogates) {
  const std::string s = "x\xf0\x9f\x98\x80y\xe2\x82\xac";
  EXPECT_EQ(base::from_utf16(base::to_utf16(s)), s);
  std::u16string lone = u"a";
  lone.push_back(static_cast<char16_t>(0xD83D));
  lone.push_back(u'b');
  EXPECT_EQ(base::from_utf16(lone),
            "a\xef\xbf\xbd"
            "b");
}

TEST(Utf16, OrderDiffersFromBytesAboveTheBmp) {
  const std::string emoji = "\xf0\x9f\x98\x80";           // U+1F600 -> D83D DE00
  const std::string private_use = "\xee\x80\x80";         // U+E000
  EXPECT_GT(emoji, private_use);                          // bytes
  EXPECT_LT(base::compare_utf16(emoji, private_use), 0);  // UTF-16 units
  EXPECT_EQ(base::compare_utf16("ab", "ab"), 0);
  EXPECT_LT(base::compare_utf16("ab", "abc"), 0);
  EXPECT_GT(base::compare_utf16("b", "abc"), 0);
}

TEST(Scope, RestoresPerThreadStateOnEveryPath) {
  static thread_local int depth = 0;
  try {
    base::ScopedSet<int> set(depth, 5);
    EXPECT_EQ(depth, 5);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(depth, 0);
}

}  // namespace
