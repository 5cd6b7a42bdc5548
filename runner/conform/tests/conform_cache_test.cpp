#include "runner/conform/conform_cache.h"

#include <cmath>

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

using plan::Value;

struct Types {
  plan::Plan plan;
  std::uint32_t numbers = 0;
  std::uint32_t pair = 0;
  std::uint32_t maybe_numbers = 0;
};

Types make_types() {
  plan::testing::PlanBuilder b;
  Types t;
  auto num = b.number_type();
  t.numbers = b.list_type(num);
  t.pair = b.record_type("Pair", {{"a", num}, {"b", num}});
  t.maybe_numbers = b.option_type(t.numbers);
  t.plan = b.build();
  return t;
}

Value numbers(std::size_t n, double last) {
  std::vector<Value> v;
  for (std::size_t i = 0; i + 1 < n; ++i) v.push_back(Value::number(static_cast<double>(i)));
  v.push_back(Value::number(last));
  return plan::list_value(std::move(v));
}

TEST(ConformCache, SameListTwiceChecksNothingMore) {
  auto t = make_types();
  ConformCache cache;
  Value list = numbers(10, 1);
  EXPECT_TRUE(cache.conform_value(t.plan, list, t.numbers));
  EXPECT_EQ(cache.elements_checked(), 10u);
  EXPECT_TRUE(cache.conform_value(t.plan, list, t.numbers));
  EXPECT_EQ(cache.elements_checked(), 10u);
}

TEST(ConformCache, ALongListWithANewLastElementChecksOne) {
  auto t = make_types();
  ConformCache cache;
  Value first = numbers(1000, 1);
  ASSERT_TRUE(cache.conform_value(t.plan, first, t.numbers));
  std::vector<Value> copy(first.elements().begin(), first.elements().end());
  copy.back() = Value::number(2);
  EXPECT_TRUE(cache.conform_value(t.plan, plan::list_value(std::move(copy)), t.numbers));
  EXPECT_EQ(cache.elements_checked(), 1001u);
}

TEST(ConformCache, AFailingListKeepsTheRememberedOne) {
  auto t = make_types();
  ConformCache cache;
  Value good = numbers(5, 1);
  ASSERT_TRUE(cache.conform_value(t.plan, good, t.numbers));
  EXPECT_FALSE(cache.conform_value(t.plan, numbers(5, NAN), t.numbers));
  auto checked = cache.elements_checked();
  EXPECT_TRUE(cache.conform_value(t.plan, good, t.numbers));
  EXPECT_EQ(cache.elements_checked(), checked);
  EXPECT_FALSE(cache.conform_value(t.plan, numbers(3, INFINITY), t.numbers));
}

TEST(ConformCache, RecordsAndOptions) {
  auto t = make_types();
  ConformCache cache;
  EXPECT_FALSE(cache.conform_value(t.plan, plan::record_value({Value::number(1)}), t.pair));
  EXPECT_EQ(cache.elements_checked(), 0u);
  EXPECT_TRUE(cache.conform_value(t.plan, plan::record_value({Value::number(1), Value::number(2)}), t.pair));
  Value list = numbers(4, 3);
  EXPECT_TRUE(cache.conform_value(t.plan, plan::some_value(list), t.maybe_numbers));
  EXPECT_EQ(cache.elements_checked(), 4u);
  EXPECT_TRUE(cache.conform_value(t.plan, list, t.numbers));
  EXPECT_EQ(cache.elements_checked(), 4u);
  EXPECT_TRUE(cache.conform_value(t.plan, Value::none(), t.maybe_numbers));
}

}  // namespace
}  // namespace runner
