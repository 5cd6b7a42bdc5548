#include <gtest/gtest.h>

#include "kernel/chrome/node/style_key.h"
#include "kernel/style/parser.h"

namespace kernel::chrome {
namespace {

namespace prop = kernel::style::prop;

std::string key(const style::StyleRecord& r) {
  std::string out;
  write_style_key(r, r.declared, r.second, r, out);
  return out;
}

TEST(StyleInterningKeys, EqualStylesEqualKeys) {
  style::StyleRecord a, b, c, empty;
  ASSERT_TRUE(style::parse_style_value(a, prop::width, style::StyleInput::text("10px")));
  ASSERT_TRUE(style::parse_style_value(b, prop::width, style::StyleInput::text("10px")));
  ASSERT_TRUE(style::parse_style_value(c, prop::width, style::StyleInput::text("10%")));
  EXPECT_EQ(key(a), key(b));
  EXPECT_NE(key(a), key(c));
  EXPECT_EQ(key(empty).size(), 96u);

  style::StyleRecord f1, f2;
  ASSERT_TRUE(style::parse_style_value(f1, prop::fill, style::StyleInput::text("red")));
  ASSERT_TRUE(style::parse_style_value(f2, prop::fill, style::StyleInput::text("#ff0000")));
  EXPECT_EQ(key(f1), key(f2));

  // A property the override declares is read from it; the header is the caller's.
  style::StyleRecord over;
  ASSERT_TRUE(style::parse_style_value(over, prop::width, style::StyleInput::text("10%")));
  std::string mixed;
  write_style_key(a, a.declared, a.second, over, mixed);
  EXPECT_EQ(mixed, key(c));
}

}  // namespace
}  // namespace kernel::chrome
