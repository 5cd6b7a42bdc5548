#include "runner/vm/sameness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace runner {
namespace {

using plan::Value;

Value num(double d) {
  return Value::number(d);
}
Value list(std::vector<Value> v) {
  return plan::list_value(std::move(v));
}

TEST(SameValue, NumbersByBits) {
  EXPECT_FALSE(same_value(num(0.0), num(-0.0)));
  double nan1 = std::bit_cast<double>(0x7FF8000000000001ULL);
  double nan2 = std::bit_cast<double>(0x7FF8000000000002ULL);
  EXPECT_TRUE(same_value(num(nan1), num(nan1)));
  EXPECT_FALSE(same_value(num(nan1), num(nan2)));
  EXPECT_FALSE(same_value(num(1), Value::boolean(true)));
}

TEST(SameValue, TextsOptionsAndBlocks) {
  Value inline_text = Value::inline_text("hello");
  Value shared = Value::from_text_block(plan::TextBlock::make("hello"));
  EXPECT_TRUE(same_value(inline_text, shared));
  EXPECT_FALSE(values_identical(inline_text, shared));
  EXPECT_TRUE(same_value(Value::none(), Value::none()));
  EXPECT_FALSE(same_value(Value::none(), plan::some_value(Value::unit())));
  EXPECT_TRUE(same_value(plan::some_value(plan::some_value(num(1))),
                         plan::some_value(plan::some_value(num(1)))));
  EXPECT_TRUE(same_value(list({num(1), num(2)}), list({num(1), num(2)})));
  EXPECT_FALSE(same_value(list({num(1), num(2)}), list({num(1), num(2), num(3)})));
  EXPECT_FALSE(same_value(list({num(1)}), plan::record_value({num(1)})));
  EXPECT_TRUE(same_value(list({}), list({})));
}

TEST(SameValue, LongOptionChainsNeedNoStack) {
  Value a = num(1), b = num(1);
  for (int i = 0; i < 100000; ++i) {
    a = plan::some_value(std::move(a));
    b = plan::some_value(std::move(b));
  }
  EXPECT_TRUE(same_value(a, b));
  // Dropping the chain recurses in the value model; unwrap it iteratively.
  while (a.is_option())
    a = Value(*a.option_value());
  while (b.is_option())
    b = Value(*b.option_value());
}

TEST(AlignValueLists, CaseTable) {
  Value a = Value::inline_text("a"), b = Value::inline_text("b"), c = Value::inline_text("c"),
        d = Value::inline_text("d"), x = Value::inline_text("x"), y = Value::inline_text("y"),
        p = Value::inline_text("p"), q = Value::inline_text("q"), r = Value::inline_text("r"),
        s = Value::inline_text("s");
  using M = std::vector<std::optional<std::uint64_t>>;
  struct Case {
    std::vector<Value> old_list, new_list;
    std::uint64_t prefix, suffix;
    M matches;
  } cases[] = {
      {{a, b, c}, {a, x, b, c}, 1, 2, {std::nullopt}},         {{a, b, c, d}, {a, c, d}, 1, 2, {}},
      {{a, b, c}, {x, y}, 0, 0, {std::nullopt, std::nullopt}}, {{a, b, c}, {a, b, c}, 3, 0, {}},
      {{p, q, r}, {q, r, s}, 0, 0, {1, 2, std::nullopt}},      {{}, {a}, 0, 0, {std::nullopt}},
  };
  for (const Case& t : cases) {
    ListAlignment got = align_value_lists(t.old_list, t.new_list);
    EXPECT_EQ(got.prefix, t.prefix);
    EXPECT_EQ(got.suffix, t.suffix);
    EXPECT_EQ(got.matches, t.matches);
  }
}

}  // namespace
}  // namespace runner
