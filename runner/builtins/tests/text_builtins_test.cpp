#include "runner/builtins/text_builtins.h"

#include <gtest/gtest.h>

#include <vector>

namespace runner {
namespace {

using plan::Value;

Value text(std::string_view s) {
  return plan::text_value(s);
}

const Value& value_of(const BuiltinOutcome& o) {
  EXPECT_TRUE(std::holds_alternative<Value>(o));
  return std::get<Value>(o);
}

TEST(TextBuiltins, LengthsAndSearchesInUtf16) {
  std::vector<Value> e_acute{text("\xC3\xA9")};
  EXPECT_EQ(value_of(text_length(e_acute)).as_number(), 1);
  std::vector<Value> emoji{text("\xF0\x9F\x98\x80")};
  EXPECT_EQ(value_of(text_length(emoji)).as_number(), 2);
  std::vector<Value> find_b{text("\xC3\xA9"
                                 "b"),
                            text("b")};
  EXPECT_EQ(value_of(text_index_of(find_b)).as_number(), 1);
  std::vector<Value> includes_empty{text("abc"), text("")};
  EXPECT_TRUE(value_of(text_includes(includes_empty)).as_bool());
  std::vector<Value> wrong{text("abc"), Value::number(1)};
  EXPECT_TRUE(std::holds_alternative<NotHandled>(text_includes(wrong)));
}

TEST(TextBuiltins, UnchangedResultsReturnTheArgument) {
  Value shared = text("no white space at the ends");
  ASSERT_NE(shared.text_block(), nullptr);
  std::vector<Value> args{shared};
  EXPECT_EQ(value_of(text_trim(args)).text_block(), shared.text_block());
  EXPECT_EQ(value_of(text_to_lower_case(args)).text_block(), shared.text_block());
  Value upper = text("ALREADY UPPER CASE");
  std::vector<Value> upper_args{upper};
  EXPECT_EQ(value_of(text_to_upper_case(upper_args)).text_block(), upper.text_block());
  std::vector<Value> sharp{text("\xC3\x9F")};
  EXPECT_EQ(value_of(text_to_upper_case(sharp)).as_text(), "SS");
}

TEST(TextBuiltins, EncodersAndRouteSegments) {
  std::vector<Value> slash{text("a/b")};
  EXPECT_EQ(value_of(text_encode_route_segment(slash)).as_text(), "a%2Fb");
  for (const char* refused : {"", ".", ".."}) {
    std::vector<Value> args{text(refused)};
    EXPECT_TRUE(std::holds_alternative<NotHandled>(text_encode_route_segment(args))) << refused;
  }
  std::vector<Value> lt{text("a<b")};
  EXPECT_EQ(value_of(text_escape_html(lt)).as_text(), "a&lt;b");
  std::vector<Value> slice{text("abc"), Value::number(-2), Value::number(3)};
  EXPECT_EQ(value_of(text_slice(slice)).as_text(), "bc");
}

}  // namespace
}  // namespace runner
