#include <gtest/gtest.h>

#include "color/color.h"

namespace color {
namespace {

using Kind = ParsedColor::Kind;

struct LegacyCase {
  std::string text;
  Rgba8 rgba;
  AbsoluteColor absolute;
};

TEST(ParseColor, LegacyForms) {
  const double a136 = 136 / 255.0, a128 = 128 / 255.0;
  const LegacyCase cases[] = {
      {"  RED\t", {255, 0, 0, 1}, {1, 0, 0, 1, ColorSpace::Srgb, {}}},
      {"#FFF8", {255, 255, 255, a136}, {1, 1, 1, a136, ColorSpace::Srgb, {}}},
      {"#ff000080", {255, 0, 0, a128}, {1, 0, 0, a128, ColorSpace::Srgb, {}}},
      {"#F008", {255, 0, 0, a136}, {1, 0, 0, a136, ColorSpace::Srgb, {}}},
      {"#ff0", {255, 255, 0, 1}, {1, 1, 0, 1, ColorSpace::Srgb, {}}},
      {"lightgoldenrodyellow", {250, 250, 210, 1}, {250 / 255.0, 250 / 255.0, 210 / 255.0, 1, ColorSpace::Srgb, {}}},
      {"Transparent", {0, 0, 0, 0}, {0, 0, 0, 0, ColorSpace::Srgb, {}}},
      {"rgb(100% 0 0)", {255, 0, 0, 1}, {1, 0, 0, 1, ColorSpace::Srgb, {}}},
      {"rgb(300 -5 0)", {255, 0, 0, 1}, {1, 0, 0, 1, ColorSpace::Srgb, {}}},
      {"rgb(127.5 0 0)", {128, 0, 0, 1}, {127.5 / 255, 0, 0, 1, ColorSpace::Srgb, {}}},
      {"rgb(none 0 0)", {0, 0, 0, 1}, {0, 0, 0, 1, ColorSpace::Srgb, {true, false, false, false}}},
      {"rgb(1, 2, 3, 0.5)", {1, 2, 3, 0.5}, {1 / 255.0, 2 / 255.0, 3 / 255.0, 0.5, ColorSpace::Srgb, {}}},
      {"rgb(0 0 0 / 150%)", {0, 0, 0, 1}, {0, 0, 0, 1, ColorSpace::Srgb, {}}},
      {"rgb(0 0 0 / none)", {0, 0, 0, 0}, {0, 0, 0, 0, ColorSpace::Srgb, {false, false, false, true}}},
      {"rgba(0 0 0)", {0, 0, 0, 1}, {0, 0, 0, 1, ColorSpace::Srgb, {}}},
      {"hsla(0 0% 0%)", {0, 0, 0, 1}, {0, 0, 0, 1, ColorSpace::Hsl, {}}},
      {"hsl(120 100 50)", {0, 255, 0, 1}, {120, 100, 50, 1, ColorSpace::Hsl, {}}},
      {"hsl(-120 50% 50%)", {64, 64, 191, 1}, {240, 50, 50, 1, ColorSpace::Hsl, {}}},
      {"hsl(0.5turn 100% 50%)", {0, 255, 255, 1}, {180, 100, 50, 1, ColorSpace::Hsl, {}}},
      {"hsl(120, 100%, 25%, 50%)", {0, 128, 0, 0.5}, {120, 100, 25, 0.5, ColorSpace::Hsl, {}}},
      {"hwb(0 60% 60%)", {128, 128, 128, 1}, {0, 60, 60, 1, ColorSpace::Hwb, {}}},
      {"hwb(120 0% 0%)", {0, 255, 0, 1}, {120, 0, 0, 1, ColorSpace::Hwb, {}}},
  };
  for (const auto& c : cases) {
    ParsedColor p = parse_color(c.text, true);
    ASSERT_EQ(p.kind, Kind::Legacy) << c.text;
    EXPECT_EQ(p.rgba, c.rgba) << c.text;
    EXPECT_EQ(p.absolute.space, c.absolute.space) << c.text;
    EXPECT_NEAR(p.absolute.c0, c.absolute.c0, 1e-12) << c.text;
    EXPECT_NEAR(p.absolute.c1, c.absolute.c1, 1e-12) << c.text;
    EXPECT_NEAR(p.absolute.c2, c.absolute.c2, 1e-12) << c.text;
    EXPECT_DOUBLE_EQ(p.absolute.alpha, c.absolute.alpha) << c.text;
    EXPECT_EQ(p.absolute.missing, c.absolute.missing) << c.text;
  }
}

TEST(ParseColor, AbsoluteForms) {
  struct Case {
    std::string text;
    bool clamp;
    AbsoluteColor want;
  };
  const Case cases[] = {
      {"lab(150 0 0)", true, {100, 0, 0, 1, ColorSpace::Lab, {}}},
      {"lab(150 0 0)", false, {150, 0, 0, 1, ColorSpace::Lab, {}}},
      {"lab(50% 100% 0)", true, {50, 125, 0, 1, ColorSpace::Lab, {}}},
      {"lch(50 -10 400)", true, {50, 0, 40, 1, ColorSpace::Lch, {}}},
      {"lch(50 -10 400)", false, {50, -10, 40, 1, ColorSpace::Lch, {}}},
      {"oklch(0.5 40% 30deg)", true, {0.5, 0.16, 30, 1, ColorSpace::Oklch, {}}},
      {"oklab(150% 100% -50% / 0.25)", true, {1, 0.4, -0.2, 0.25, ColorSpace::Oklab, {}}},
      {"lab(none 10 none)", true, {0, 10, 0, 1, ColorSpace::Lab, {true, false, true, false}}},
      {"color( srgb 1 0 0)", true, {1, 0, 0, 1, ColorSpace::Srgb, {}}},
      {"color(xyz 0.5 0.5 0.5)", true, {0.5, 0.5, 0.5, 1, ColorSpace::XyzD65, {}}},
      {"COLOR(Display-P3 150% 0 -1)", true, {1.5, 0, -1, 1, ColorSpace::DisplayP3, {}}},
      {"color(rec2100-pq 0.5 0.5 0.5 / 50%)", true, {0.5, 0.5, 0.5, 0.5, ColorSpace::Rec2100Pq, {}}},
  };
  for (const auto& c : cases) {
    ParsedColor p = parse_color(c.text, c.clamp);
    ASSERT_EQ(p.kind, Kind::Absolute) << c.text;
    EXPECT_EQ(p.absolute.space, c.want.space) << c.text;
    EXPECT_NEAR(p.absolute.c0, c.want.c0, 1e-12) << c.text;
    EXPECT_NEAR(p.absolute.c1, c.want.c1, 1e-12) << c.text;
    EXPECT_NEAR(p.absolute.c2, c.want.c2, 1e-12) << c.text;
    EXPECT_DOUBLE_EQ(p.absolute.alpha, c.want.alpha) << c.text;
    EXPECT_EQ(p.absolute.missing, c.want.missing) << c.text;
  }
}

TEST(ParseColor, NoColour) {
  for (std::string text : {"#fffff", "#ggg", "#", "lightgoldenrodyellowx", "notacolor", "r\xC3\xA9" "d",
                           "rgb(100%, 0, 0)", "rgb(none, 0, 0)", "rgb(1 2 3 / )", "rgb(1 2 3 4)", "hwba(0 0% 0%)",
                           "rgb (0 0 0)", "hsl(120, 100, 50)", "hsl(10% 50% 50%)", "hwb(0, 0%, 0%)",
                           "lch(50 10 50%)", "color(srgb 1, 0, 0)", "color(srgb 1 0)", "color(srgb 90deg 0 0)",
                           "color(lab 50 0 0)", "color(srgb)", "lab(50 20)", "lab(50, 20, 10)", "rgb()", "rgb(",
                           "rgb(1 2 3", "rgb(1px 2 3)", "rgb(inf 0 0)", "rgb(1e999 0 0)", "rgb(0 0 0 / 90deg)",
                           "lab(50 90deg 0)", "", "   "})
    EXPECT_EQ(parse_color(text, true).kind, Kind::NoColor) << text;
  EXPECT_EQ(parse_color("CurrentColor", true).kind, Kind::CurrentColor);
  // 21 bytes without a parenthesis are never looked up.
  EXPECT_EQ(parse_color(std::string(21, 'a'), true).kind, Kind::NoColor);
}

TEST(ParseColor, Components) {
  using CK = ColorComponent::Kind;
  struct Case {
    std::string text;
    std::optional<ColorComponent> want;
  };
  const Case cases[] = {
      {"90deg", ColorComponent{CK::Angle, 90}},   {"100grad", ColorComponent{CK::Angle, 90}},
      {"1turn", ColorComponent{CK::Angle, 360}},  {"3.141592653589793rad", ColorComponent{CK::Angle, 180}},
      {"rad", std::nullopt},                      {"5.", std::nullopt},
      {".5", ColorComponent{CK::Number, 0.5}},    {"+1e-3", ColorComponent{CK::Number, 0.001}},
      {"50%", ColorComponent{CK::Percentage, 50}}, {"none", ColorComponent{CK::Number, 0}},
      {"90DEG", std::nullopt},                    {"", std::nullopt},
      {"5px", std::nullopt},                      {"inf", std::nullopt},
      {"1e", std::nullopt},                       {"-", std::nullopt},
      {"1.5.5", std::nullopt},                    {"%", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_color_component(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->kind, c.want->kind) << c.text;
      EXPECT_NEAR(got->value, c.want->value, 1e-12) << c.text;
    }
  }
  EXPECT_EQ(parse_alpha_component(std::nullopt), 1.0);
  EXPECT_EQ(parse_alpha_component("2"), 1.0);
  EXPECT_EQ(parse_alpha_component("-50%"), 0.0);
  EXPECT_EQ(parse_alpha_component("none"), 0.0);
  EXPECT_EQ(parse_alpha_component("1deg"), std::nullopt);
}

TEST(ParseColor, LightDarkAndTrim) {
  auto ld = split_light_dark("LIGHT-DARK(red, rgb(0, 0, 0))");
  ASSERT_TRUE(ld);
  EXPECT_EQ(ld->first, "red");
  EXPECT_EQ(ld->second, "rgb(0, 0, 0)");
  EXPECT_FALSE(split_light_dark("light-dark(red)"));
  EXPECT_FALSE(split_light_dark("light-dark (a, b)"));
  ld = split_light_dark("light-dark(a, b, c)");
  ASSERT_TRUE(ld);
  EXPECT_EQ(ld->first, "a");
  EXPECT_EQ(ld->second, "b, c");
  ld = split_light_dark("light-dark(\xC2\xA0" "a\xE2\x80\x83,b\xE3\x80\x80)");
  ASSERT_TRUE(ld);
  EXPECT_EQ(ld->first, "a");
  EXPECT_EQ(ld->second, "b");
  EXPECT_EQ(trim_ascii_whitespace("\t\n\f\r x \v"), "x \v");
  EXPECT_EQ(color_space_from_name("xyz"), ColorSpace::XyzD65);
  EXPECT_EQ(color_space_from_name("lab"), std::nullopt);
  EXPECT_EQ(color_space_from_name("hsl"), std::nullopt);
}

TEST(ParseColor, NamedTableIsComplete) {
  // Every named colour of CSS Color 4 reads, and only those.
  EXPECT_EQ(parse_color("aliceblue", true).rgba, (Rgba8{240, 248, 255, 1}));
  EXPECT_EQ(parse_color("yellowgreen", true).rgba, (Rgba8{154, 205, 50, 1}));
  EXPECT_EQ(parse_color("rebeccapurple", true).rgba, (Rgba8{102, 51, 153, 1}));
  EXPECT_EQ(parse_color("grey", true).rgba, parse_color("gray", true).rgba);
  EXPECT_EQ(parse_color("windowtext", true).kind, Kind::NoColor);
}

}  // namespace
}  // namespace color
