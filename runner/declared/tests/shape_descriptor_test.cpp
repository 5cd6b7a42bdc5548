#include "runner/declared/shape_descriptor.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

using plan::Value;

TEST(ShapeDescriptors, FlattenTheDeclaredType) {
  plan::testing::PlanBuilder b;
  auto number = b.number_type();
  auto rec = b.record_type("R", {{"a", number}});
  auto literals = b.literal_type("L", {"b", "a"});
  plan::Plan p = b.build();
  std::string number_name(plan::expect_plan_string(p, p.types[number].name));
  Value expected = plan::list_value({Value::number(6), plan::text_value("R"), Value::boolean(false), Value::number(1),
                                     plan::text_value("a"), Value::number(0), plan::text_value(number_name),
                                     Value::boolean(false), Value::number(0)});
  auto got = shape_descriptor(p, rec);
  ASSERT_TRUE(got);
  EXPECT_TRUE(plan::values_equal(*got, expected)) << plan::value_debug_string(*got);

  auto lit = shape_descriptor(p, literals);
  ASSERT_TRUE(lit);
  auto items = lit->elements();
  EXPECT_EQ(items[4].as_text(), "a");  // entries sorted by name
  EXPECT_EQ(items[4 + 5].as_text(), "b");
  EXPECT_TRUE(shapes_fit(*lit, *lit));
}

TEST(ShapeDescriptors, ParseRefusals) {
  auto descriptor = [](std::vector<Value> items) { return plan::list_value(std::move(items)); };
  auto leaf = [](double kind) {
    return std::vector<Value>{Value::number(kind), plan::text_value(""), Value::boolean(false), Value::number(0)};
  };
  EXPECT_TRUE(parse_shape_descriptor(descriptor(leaf(0))));
  for (double bad : {7.0, 2.5, -1.0})
    EXPECT_FALSE(parse_shape_descriptor(descriptor(leaf(bad)))) << bad;
  auto extra = leaf(0);
  extra.push_back(Value::number(0));
  EXPECT_FALSE(parse_shape_descriptor(descriptor(extra)));
  auto too_many = leaf(6);
  too_many[3] = Value::number(1);  // one entry announced, no items after it
  EXPECT_FALSE(parse_shape_descriptor(descriptor(too_many)));
  EXPECT_FALSE(shapes_fit(descriptor(too_many), descriptor(leaf(6))));
  EXPECT_TRUE(shapes_fit(descriptor(too_many), descriptor(too_many)));  // equal values fit

  // Text entries in any order and repetition fit.
  auto text_with = [&](std::vector<std::string> names) {
    std::vector<Value> items{Value::number(2), plan::text_value("L"), Value::boolean(false),
                             Value::number(static_cast<double>(names.size()))};
    for (const auto& n : names) {
      items.push_back(plan::text_value(n));
      for (auto& v : leaf(2)) items.push_back(v);
    }
    return descriptor(items);
  };
  EXPECT_TRUE(shapes_fit(text_with({"b", "a", "a"}), text_with({"a", "b"})));
  EXPECT_FALSE(shapes_fit(text_with({"b", "c"}), text_with({"a", "b"})));
}

TEST(ShapeDescriptors, DepthLimit) {
  plan::testing::PlanBuilder b;
  std::uint32_t t = b.number_type();
  std::vector<std::uint32_t> chain{t};
  for (int i = 0; i < 33; ++i)
    chain.push_back(b.option_type(chain.back()));
  plan::Plan p = b.build();
  EXPECT_TRUE(shape_descriptor(p, chain[32]));   // innermost at depth 32
  EXPECT_FALSE(shape_descriptor(p, chain[33]));  // innermost at depth 33
}

}  // namespace
}  // namespace runner

#include "plan/testing/assembler.h"

namespace runner {
namespace {

TEST(ConstantTexts, OfFunctionsThatReturnOneText) {
  plan::testing::PlanBuilder b;
  auto ids = [&](std::string_view s) { return b.str(s); };
  auto constant = b.fn(0, b.code(plan::testing::assemble(R"(
      Str "photos"
      Return
  )", ids)));
  auto computed = b.fn(0, b.code(plan::testing::assemble(R"(
      Str "a"
      Str "b"
      Pop
      Return
  )", ids)));
  plan::Plan p = b.build();
  EXPECT_EQ(constant_text_of_source(p, 1, constant), "photos");
  EXPECT_EQ(constant_text_of_source(p, 1, computed), std::nullopt);
  EXPECT_EQ(constant_text_of_source(p, 0, constant), std::nullopt);
  EXPECT_EQ(constant_text_of_source(p, 1, 0xFFFFFFFF), std::nullopt);
}

}  // namespace
}  // namespace runner
