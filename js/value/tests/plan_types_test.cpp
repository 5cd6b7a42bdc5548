#include <gtest/gtest.h>

#include <cmath>

#include "js/value/conform.h"
#include "js/value/shape.h"
#include "plan/testing/builder.h"

namespace js_value {
namespace {

using plan::TypeKind;
using plan::TypeRow;
using plan::Value;
using plan::testing::PlanBuilder;

std::string shape_error(const plan::Plan& p, std::uint32_t type, std::uint64_t depth = 0) {
  auto r = shape_of_plan_type(p, type, depth);
  EXPECT_FALSE(r.has_value());
  return r ? std::string() : r.error();
}

TEST(ShapeOfPlanType, BuildsEveryKind) {
  PlanBuilder b;
  const auto num = b.number_type();
  const auto rec = b.record_type("R", {{"b", b.list_type(b.option_type(b.text_type()))},
                                       {"a", b.bool_type()},
                                       {"a", b.unit_type()},
                                       {"n", num}});
  const auto empty = b.record_type("E", {});
  const plan::Plan p = b.build();
  auto shape = shape_of_plan_type(p, rec);
  ASSERT_TRUE(shape.has_value()) << shape.error();
  const ShapeRecord* r = shape->as_record();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->fields.size(), 4u);
  EXPECT_EQ(r->fields[0].name, "b");
  EXPECT_EQ(shape_phrase(*r->fields[0].shape->as_list()->element), "null or a string");
  EXPECT_EQ(r->fields[1].name, "a");  // repeated names stay, in declared order
  EXPECT_EQ(r->fields[2].name, "a");
  EXPECT_TRUE(std::holds_alternative<ShapeUnit>(r->fields[2].shape->v));
  EXPECT_TRUE(std::holds_alternative<ShapeNumber>(r->fields[3].shape->v));
  auto e = shape_of_plan_type(p, empty);
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->as_record()->fields.empty());
  // A literal set is not part of the shape.
  PlanBuilder c;
  const auto lit = c.literal_type("Theme", {"light", "dark"});
  const plan::Plan q = c.build();
  EXPECT_TRUE(std::holds_alternative<ShapeStr>(shape_of_plan_type(q, lit)->v));
}

TEST(ShapeOfPlanType, Errors) {
  PlanBuilder b;
  const auto num = b.number_type();
  const auto rec = b.record_type("R", {{"x", num}, {"y", num}});
  plan::Plan p = b.build();
  const auto no_elem = static_cast<std::uint32_t>(p.types.size());
  p.types.push_back(TypeRow{.kind = TypeKind::Option});
  EXPECT_EQ(shape_error(p, no_elem), "an option or list without an element type");
  EXPECT_EQ(shape_error(p, no_elem, 65), "a shape nests deeper than 64");
  EXPECT_EQ(shape_error(p, 999, 65), "a shape nests deeper than 64");
  EXPECT_EQ(shape_error(p, 999), "no type row 999");
  // A record whose range ends at the last field row builds; one further fails.
  const auto last = static_cast<std::uint32_t>(p.types.size());
  p.types.push_back(TypeRow{.kind = TypeKind::Record,
                            .fields = {static_cast<std::uint32_t>(p.fields.size() - 1), 1}});
  EXPECT_TRUE(shape_of_plan_type(p, last).has_value());
  p.types.push_back(TypeRow{.kind = TypeKind::Record,
                            .fields = {static_cast<std::uint32_t>(p.fields.size() - 1), 2}});
  EXPECT_EQ(shape_error(p, last + 1), "a record's fields run past the table");
  // The second field's type is out of range: its error, the first dropped.
  p.fields[p.types[rec].fields.first + 1].ty = 4242;
  EXPECT_EQ(shape_error(p, rec), "no type row 4242");
  // A type that contains itself.
  const auto cyc = static_cast<std::uint32_t>(p.types.size());
  p.types.push_back(TypeRow{.kind = TypeKind::Option, .elem = cyc});
  EXPECT_EQ(shape_error(p, cyc), "a shape nests deeper than 64");
}

TEST(ShapeOfPlanType, DepthLimit) {
  PlanBuilder b;
  std::uint32_t t = b.number_type();
  for (int i = 0; i < 64; ++i)
    t = b.list_type(t);
  const std::uint32_t t65 = b.option_type(t);
  const plan::Plan p = b.build();
  EXPECT_TRUE(shape_of_plan_type(p, t).has_value());
  EXPECT_EQ(shape_error(p, t65), "a shape nests deeper than 64");
}

TEST(ValueConforms, ByKind) {
  PlanBuilder b;
  const auto num = b.number_type();
  const auto text = b.text_type();
  const auto unit = b.unit_type();
  const auto theme = b.literal_type("Theme", {"light", "dark"});
  const auto nums = b.list_type(num);
  const auto texts = b.list_type(text);
  const auto opt_unit = b.option_type(unit);
  const auto rec = b.record_type("R", {{"n", num}, {"t", theme}});
  const auto empty = b.record_type("E", {});
  plan::Plan p = b.build();
  const auto opt_no_elem = static_cast<std::uint32_t>(p.types.size());
  p.types.push_back(TypeRow{.kind = TypeKind::Option});
  const auto list_no_elem = opt_no_elem + 1;
  p.types.push_back(TypeRow{.kind = TypeKind::List});

  const Value nan = Value::number(NAN);
  EXPECT_TRUE(value_conforms(nan, p, num, false));
  EXPECT_FALSE(value_conforms(nan, p, num, true));
  EXPECT_FALSE(value_conforms(plan::list_value({Value::number(1), nan}), p, nums, true));
  EXPECT_TRUE(value_conforms(plan::list_value({Value::number(1), nan}), p, nums, false));
  EXPECT_FALSE(value_conforms(plan::record_value({nan, plan::text_value("dark")}), p, rec, true));
  EXPECT_TRUE(value_conforms(plan::record_value({nan, plan::text_value("dark")}), p, rec, false));

  EXPECT_TRUE(value_conforms(plan::text_value("dark"), p, theme, true));
  EXPECT_FALSE(value_conforms(plan::text_value("Dark"), p, theme, true));
  EXPECT_FALSE(value_conforms(plan::text_value(""), p, theme, true));
  EXPECT_TRUE(value_conforms(plan::text_value("anything at all, and long"), p, text, true));
  EXPECT_TRUE(value_conforms(plan::list_value({plan::text_value("a")}), p, texts, true));
  EXPECT_FALSE(value_conforms(plan::list_value({Value::number(1)}), p, texts, true));

  EXPECT_TRUE(value_conforms(Value::none(), p, opt_unit, true));
  EXPECT_TRUE(value_conforms(Value::none(), p, opt_no_elem, true));
  EXPECT_TRUE(value_conforms(plan::some_value(Value::unit()), p, opt_unit, true));
  EXPECT_FALSE(value_conforms(plan::some_value(Value::unit()), p, opt_no_elem, true));

  EXPECT_TRUE(value_conforms(plan::list_value({}), p, nums, true));
  EXPECT_FALSE(value_conforms(plan::list_value({}), p, list_no_elem, true));
  EXPECT_FALSE(value_conforms(plan::list_value({}), p, empty, true));
  EXPECT_TRUE(value_conforms(plan::record_value({}), p, empty, true));
  EXPECT_FALSE(value_conforms(plan::record_value({}), p, nums, true));
  EXPECT_FALSE(value_conforms(
      plan::record_value({Value::number(1), plan::text_value("dark"), Value::unit()}), p, rec,
      true));
  EXPECT_FALSE(value_conforms(Value::boolean(true), p, num, true));
  EXPECT_FALSE(value_conforms(Value::number(1), p, unit, true));
}

}  // namespace
}  // namespace js_value
