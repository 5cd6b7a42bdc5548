#include "platform/text/decorations.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform::text {
namespace {

using Thickness = TextDecorationThickness;
using Offset = TextUnderlineOffset;

TEST(Decorations, ParsingStyleValues) {
  EXPECT_EQ(parse_decoration_style(std::string("DASHED")), TextDecorationStyle::dashed);
  EXPECT_EQ(parse_decoration_style(std::string("wavy")), TextDecorationStyle::wavy);
  for (const char* t : {"none", ""}) EXPECT_EQ(parse_decoration_style(std::string(t)), TextDecorationStyle::solid);
  EXPECT_EQ(parse_decoration_style(std::nullopt), TextDecorationStyle::solid);
  EXPECT_EQ(decoration_style_from_raw(4), TextDecorationStyle::wavy);
  EXPECT_FALSE(decoration_style_from_raw(5).has_value());

  struct ThicknessCase {
    StyleValue value;
    Thickness expected;
  };
  const ThicknessCase thicknesses[] = {
      {2.5, {Thickness::Kind::points, 2.5}},
      {-1.0, {}},
      {double(INFINITY), {}},
      {StyleObject{{"pct", 10.0}}, {Thickness::Kind::percent, 10}},
      {StyleObject{{"pct", std::string("10")}}, {}},
      {std::string("From-Font"), {Thickness::Kind::from_font, 0}},
      {std::string("thick"), {}},
      {std::monostate{}, {}},
  };
  for (const auto& c : thicknesses) EXPECT_EQ(Thickness::parse(c.value), c.expected);

  struct OffsetCase {
    StyleValue value;
    Offset expected;
  };
  const OffsetCase offsets[] = {
      {StyleObject{{"px", 2.0}}, {Offset::Kind::fixed, 2, 0, {}}},
      {StyleObject{{"pct", 50.0}, {"px", std::string("x")}}, {Offset::Kind::fixed, 0, 50, {}}},
      {StyleObject{}, {}},
      {-3.0, {Offset::Kind::fixed, -3, 0, {}}},
      {double(NAN), {}},
      {CalcExpression{"calc(1em - 2px)"}, {Offset::Kind::calc, 0, 0, {"calc(1em - 2px)"}}},
      {std::string("auto"), {}},
  };
  for (const auto& c : offsets) EXPECT_EQ(Offset::parse(c.value), c.expected);
}

TEST(Decorations, ResolvingToPoints) {
  const Thickness automatic{}, from_font{Thickness::Kind::from_font, 0};
  EXPECT_EQ(automatic.points(8, 0), 1);
  EXPECT_EQ(from_font.points(8, 0), 0.5);
  EXPECT_EQ(automatic.points(32, 0), 2);
  EXPECT_EQ(from_font.points(32, 0), 2);
  EXPECT_EQ(automatic.points(32, 3), 3);
  EXPECT_EQ((Thickness{Thickness::Kind::percent, 10}).points(20, 0), 2);
  EXPECT_FALSE((Thickness{Thickness::Kind::percent, 0}).points(20, 0).has_value());
  EXPECT_FALSE((Thickness{Thickness::Kind::points, 0}).points(20, 0).has_value());

  const CalcResolver half = [](const CalcExpression&, double basis) { return std::optional(basis / 2); };
  EXPECT_EQ((Offset{Offset::Kind::fixed, 1, 50, {}}).points(10, nullptr), 6);
  EXPECT_EQ((Offset{Offset::Kind::calc, 0, 0, {"x"}}).points(10, half), 5);
  EXPECT_FALSE(Offset{}.points(10, half).has_value());
}

TEST(Decorations, InheritingAndExtents) {
  RunDecoration d;
  EXPECT_TRUE(d.is_empty());
  const DecorationStroke outer{.style = TextDecorationStyle::dotted, .box_id = 1};
  const DecorationStroke inner{.style = TextDecorationStyle::wavy, .box_id = 2};
  d.inherit("underline line-through", outer);
  d.inherit("underline line-through", inner);
  EXPECT_EQ(d.underline->box_id, 1);
  EXPECT_EQ(d.strike->box_id, 1);
  EXPECT_FALSE(d.is_empty());
  EXPECT_FALSE(outer.is_default());
  EXPECT_TRUE(DecorationStroke{}.is_default());

  // A link underlines by its own stroke unless its decoration text says otherwise.
  RunDecoration plain;
  const auto link = decoration_extents(16, "", true, plain, nullptr);
  EXPECT_EQ(link, (DecorationExtents{0, 0.5 + 1 + 1}));  // half of 1, the line, the offset 1
  EXPECT_EQ(decoration_extents(16, "none", true, plain, nullptr), DecorationExtents{});
  // A negative offset lifts the underline above the baseline.
  RunDecoration lifted;
  lifted.underline_offset = {Offset::Kind::fixed, -4, 0, {}};
  EXPECT_EQ(decoration_extents(16, "underline", false, lifted, nullptr), (DecorationExtents{4.5, 0}));
  // A line-through reaches half the font size above the baseline.
  const auto through = decoration_extents(16, "line-through", false, plain, nullptr);
  EXPECT_EQ(through, (DecorationExtents{0.5 + 8, 0.5}));
  // Inherited wavy strokes: g + max(1.25 g, 1) with g = 1.
  RunDecoration wavy;
  wavy.underline = DecorationStroke{.style = TextDecorationStyle::wavy};
  EXPECT_EQ(decoration_extents(16, "", false, wavy, nullptr), (DecorationExtents{0, 2.25 + 1 + 1}));
}

}  // namespace
}  // namespace platform::text
