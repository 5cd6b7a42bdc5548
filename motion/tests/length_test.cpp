#include "motion/length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace motion {
namespace {

std::optional<LengthSum> parse(std::string_view t, bool viewport = true) { return parse_length_expression(t, viewport); }

TEST(LengthExpressions, SumsAndProducts) {
  auto s = parse("calc(10px + 5%)");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, 1);
  EXPECT_EQ(s->px, 10);
  EXPECT_EQ(s->percent, 5);
  EXPECT_TRUE(s->has_px && s->has_percent);
  EXPECT_FALSE(parse("calc(10px+5%)"));
  EXPECT_EQ(parse("calc(10px*2)")->px, 20);
  EXPECT_DOUBLE_EQ(parse("calc(1in - 1cm)")->px, 96 - 37.79527559055118);
  EXPECT_EQ(parse("calc(2 * 10px)")->px, 20);
  EXPECT_EQ(parse("calc(10px / 2)")->px, 5);
  for (const char* bad : {"calc(10px * 10px)", "calc(1 / 10px)", "calc(10px + 1)", "calc(1em)", "calc(1rem)",
                          "calc()", "calc(10qq)", "foo(1px)", "calc(1px) x"})
    EXPECT_FALSE(parse(bad)) << bad;
  EXPECT_EQ(parse("calc(1ch)")->px, 8);
  EXPECT_EQ(parse("CALC(/* x */ 10PX)")->px, 10);
  EXPECT_EQ(parse("calc(10px")->px, 10);
  EXPECT_EQ(parse("calc((1px + 2px) * 3)")->px, 9);
}

TEST(LengthExpressions, ViewportUnits) {
  auto s = parse("calc(10vw + 5vw)");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->viewport_unit, 0);
  EXPECT_EQ(s->viewport, 15);
  s = parse("calc(10vw + 5vh)");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->viewport_mixed);
  EXPECT_TRUE(std::isnan(s->viewport));
  EXPECT_FALSE(parse("calc(10vw)", false));
}

TEST(LengthExpressions, MinMaxClamp) {
  EXPECT_EQ(parse("min(10px, 5px)")->px, 5);
  auto m = parse("max(1vw, 2vw)");
  EXPECT_EQ(m->viewport, 2);
  EXPECT_EQ(m->viewport_unit, 0);
  EXPECT_FALSE(parse("min(10px, 5%)"));
  EXPECT_FALSE(parse("min(1vw, 1vh)"));
  auto one = parse("min(10px + 5%)");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->percent, 5);
  EXPECT_EQ(parse("clamp(none, 50px, 20px)")->px, 20);
  EXPECT_EQ(parse("clamp(30px, 10px, none)")->px, 30);
  EXPECT_FALSE(parse("clamp(10px, none, 20px)"));
  EXPECT_FALSE(parse("clamp(1px, 2px)"));
  EXPECT_TRUE(std::isnan(parse("min(1, nan)")->px));
  EXPECT_TRUE(std::signbit(parse("min(0, -1 * 0)")->px));  // a product may give -0, and min prefers it
}

TEST(LengthExpressions, ConstantsAndLimits) {
  EXPECT_EQ(parse("calc(pi)")->px, 3.141592653589793);
  EXPECT_EQ(parse("calc(1e400)")->px, 1.7976931348623157e308);
  auto z = parse("calc(-0)");
  EXPECT_EQ(z->px, 0);
  EXPECT_FALSE(std::signbit(z->px));
  std::string nest = "calc(";
  for (int i = 0; i < 31; ++i) nest += "(";
  nest += "1px";
  for (int i = 0; i < 31; ++i) nest += ")";
  EXPECT_TRUE(parse(nest + ")"));
  EXPECT_FALSE(parse("calc((" + nest.substr(5) + "))"));
  std::string many = "calc(1px";
  for (int i = 0; i < 31; ++i) many += " + 1px";
  EXPECT_TRUE(parse(many + ")"));
  EXPECT_FALSE(parse(many + " + 1px)"));
}

}  // namespace
}  // namespace motion
