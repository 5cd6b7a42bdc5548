#include <gtest/gtest.h>

#include <string>

#include "kernel/arena/text_transform.h"
#include "kernel/attributes/attributes.h"

namespace kernel::arena {
namespace {

namespace key = kernel::attributes::key;

std::string cap(std::string_view s, std::optional<char32_t> prev = std::nullopt) {
  return std::string(apply_text_transform(TextTransform::Capitalize, s, prev).view());
}

TEST(TextTransform, Capitalize) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"hello world", "Hello World"},
      {"don't", "Don't"},
      {"a.b", "A.B"},
      {"x1y", "X1y"},
      {"\xC3\x9F" "a", "Ssa"},                // ß
      {"\xEF\xAC\x81x", "Fix"},               // ﬁ
      {"\xC7\x86" "emal", "\xC7\x85" "emal"},  // ǆ -> ǅ
  };
  for (const Case& c : cases) EXPECT_EQ(cap(c.in), c.out) << c.in;
  // Across runs: the previous character carries the word state.
  EXPECT_EQ(cap("o bar", U'o'), "o Bar");
  // A combining mark before counts as none.
  EXPECT_EQ(cap("abc", char32_t{0x301}), "Abc");
}

TEST(TextTransform, CaseMappingsBorrowWhenUnchanged) {
  auto upper = apply_text_transform(TextTransform::Uppercase, "ABC", std::nullopt);
  EXPECT_TRUE(upper.borrowed());
  auto ss = apply_text_transform(TextTransform::Uppercase, "stra\xC3\x9F" "e", std::nullopt);
  EXPECT_EQ(ss.view(), "STRASSE");
  auto sigma = apply_text_transform(TextTransform::Lowercase, "\xCE\xA3\xCE\x91\xCE\xA3", std::nullopt);
  EXPECT_EQ(sigma.view(), "\xCF\x83\xCE\xB1\xCF\x82");  // final sigma
  EXPECT_TRUE(apply_text_transform(TextTransform::None, "x", std::nullopt).borrowed());
}

TEST(ControlValues, Normalisation) {
  AttributeList area;
  area.set(key::semanticTag, AttributeValue::text("textarea"));
  area.set(key::value, AttributeValue::text("a\r\nb\rc"));
  EXPECT_EQ(control_value_text(area).view(), "a\nb\nc");
  area.set(key::value, AttributeValue::text("plain"));
  EXPECT_TRUE(control_value_text(area).borrowed());

  AttributeList url;
  url.set(key::type, AttributeValue::text("URL"));
  url.set(key::value, AttributeValue::text(" x\ny "));
  EXPECT_EQ(control_value_text(url).view(), "xy");
  AttributeList tel;
  tel.set(key::type, AttributeValue::text("tel"));
  tel.set(key::value, AttributeValue::text("1\r\n2"));
  EXPECT_EQ(control_value_text(tel).view(), "12");
  AttributeList number;
  number.set(key::type, AttributeValue::text("number"));
  number.set(key::value, AttributeValue::text("1\n2"));
  EXPECT_EQ(control_value_text(number).view(), "1\n2");
  AttributeList untyped;
  untyped.set(key::value, AttributeValue::text("a\nb"));
  EXPECT_EQ(input_type_of(untyped), "text");
  EXPECT_EQ(control_value_text(untyped).view(), "ab");
}

}  // namespace
}  // namespace kernel::arena
