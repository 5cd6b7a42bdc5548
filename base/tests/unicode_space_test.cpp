#include "base/unicode_space.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(TrimUnicode, RemovesEveryKindOfWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  a b  ", "a b"},
      {"{\"id\":1}\r", "{\"id\":1}"},
      {"\u3000名前\u00a0", "名前"},
      {"\u2003x\u2028", "x"},
      {"\u200bx", "\u200bx"},  // a zero-width space is not white space
      {"é", "é"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
  EXPECT_TRUE(is_blank_unicode(" \u0085 "));
  EXPECT_FALSE(is_blank_unicode(" . "));
}

}  // namespace
}  // namespace base
