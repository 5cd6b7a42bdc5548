#include <gtest/gtest.h>

#include <cmath>

#include "color/color.h"

namespace color {
namespace {

AbsoluteColor srgb(double r, double g, double b, double a = 1) { return {r, g, b, a, ColorSpace::Srgb, {}}; }
AbsoluteColor hsl(double h, double s, double l) { return {h, s, l, 1, ColorSpace::Hsl, {}}; }

TEST(Serialize, WritesEachFamily) {
  EXPECT_EQ(serialize_color(srgb(1, 0, 0)), "color(srgb 1 0 0)");
  EXPECT_EQ(serialize_color(AbsoluteColor{120, 50, 25, 0.5, ColorSpace::Hsl, {}}), "hsl(120 50% 25% / 0.5)");
  EXPECT_EQ(serialize_color(AbsoluteColor{50, 0, 10, 1, ColorSpace::Lab, {false, true, false, false}}),
            "lab(50 none 10)");
  EXPECT_EQ(serialize_color(AbsoluteColor{1, 2, 3, 1, ColorSpace::Hwb, {true, true, false, true}}),
            "hwb(none none 3% / none)");
  EXPECT_EQ(serialize_color(AbsoluteColor{0.1 + 0.2, 1e21, -0.0, 1, ColorSpace::XyzD65, {}}),
            "color(xyz-d65 0.30000000000000004 1e+21 0)");
  EXPECT_EQ(serialize_color(AbsoluteColor{0.5, 0.1, 200, 1, ColorSpace::Oklch, {}}), "oklch(0.5 0.1 200)");
  EXPECT_EQ(serialize_color(AbsoluteColor{1e-7, 0, 0, 1, ColorSpace::Rec2100Hlg, {}}), "color(rec2100-hlg 1e-7 0 0)");
  // What is written reads back to the same colour.
  for (const auto& c : {AbsoluteColor{0.25, 0.5, 0.75, 0.3, ColorSpace::DisplayP3, {}},
                        AbsoluteColor{50, 20, -30, 1, ColorSpace::Lab, {}}}) {
    ParsedColor p = parse_color(serialize_color(c), false);
    ASSERT_EQ(p.kind, ParsedColor::Kind::Absolute);
    EXPECT_EQ(p.absolute, c);
  }
}

void expect_color(const std::optional<AbsoluteColor>& got, const AbsoluteColor& want) {
  ASSERT_TRUE(got);
  EXPECT_EQ(got->space, want.space);
  EXPECT_NEAR(got->c0, want.c0, 1e-9);
  EXPECT_NEAR(got->c1, want.c1, 1e-9);
  EXPECT_NEAR(got->c2, want.c2, 1e-9);
  EXPECT_NEAR(got->alpha, want.alpha, 1e-12);
}

TEST(Mix, WeightsAndAlpha) {
  expect_color(mix_colors({{srgb(1, 0, 0), {}}, {srgb(0, 0, 1), {}}}, InterpolationSpace::Srgb, HueInterpolation::Shorter),
               srgb(0.5, 0, 0.5));
  expect_color(mix_colors({{srgb(1, 0, 0), 30}, {srgb(0, 0, 1), 30}}, InterpolationSpace::Srgb, HueInterpolation::Shorter),
               srgb(0.5, 0, 0.5, 0.6));
  expect_color(mix_colors({{srgb(1, 0, 0), 0}, {srgb(0, 0, 1), {}}}, InterpolationSpace::Srgb, HueInterpolation::Shorter),
               srgb(0, 0, 1));
  auto transparent =
      mix_colors({{srgb(1, 0, 0), 0}, {srgb(0, 0, 1), 0}}, InterpolationSpace::Srgb, HueInterpolation::Shorter);
  ASSERT_TRUE(transparent);
  EXPECT_EQ(transparent->alpha, 0);
  // Premultiplied: an opaque red and a transparent blue give red at half alpha.
  expect_color(mix_colors({{srgb(1, 0, 0), {}}, {srgb(0, 0, 1, 0), {}}}, InterpolationSpace::Srgb,
                          HueInterpolation::Shorter),
               srgb(1, 0, 0, 0.5));
  // Three entries fold in order: equal thirds.
  expect_color(mix_colors({{srgb(1, 0, 0), {}}, {srgb(0, 1, 0), {}}, {srgb(0, 0, 1), {}}}, InterpolationSpace::SrgbLinear,
                          HueInterpolation::Shorter),
               AbsoluteColor{1 / 3.0, 1 / 3.0, 1 / 3.0, 1, ColorSpace::SrgbLinear, {}});
}

TEST(Mix, RefusesWhatItCannotMix) {
  EXPECT_FALSE(mix_colors({}, InterpolationSpace::Srgb, HueInterpolation::Shorter));
  EXPECT_FALSE(mix_colors({{srgb(1, 0, 0), 101}, {srgb(0, 0, 1), {}}}, InterpolationSpace::Srgb, HueInterpolation::Shorter));
  EXPECT_FALSE(mix_colors({{srgb(1, 0, 0), -1}, {srgb(0, 0, 1), {}}}, InterpolationSpace::Srgb, HueInterpolation::Shorter));
  EXPECT_FALSE(mix_colors({{srgb(1, 0, 0), NAN}, {srgb(0, 0, 1), {}}}, InterpolationSpace::Srgb, HueInterpolation::Shorter));
  AbsoluteColor missing = srgb(1, 0, 0);
  missing.missing[1] = true;
  EXPECT_FALSE(mix_colors({{missing, {}}, {srgb(0, 0, 1), {}}}, InterpolationSpace::Srgb, HueInterpolation::Shorter));
}

TEST(Mix, HueMethods) {
  struct Case {
    HueInterpolation method;
    double hue;
  };
  const Case cases[] = {{HueInterpolation::Shorter, 0},
                        {HueInterpolation::Longer, 180},
                        {HueInterpolation::Increasing, 180},
                        {HueInterpolation::Decreasing, 0}};
  for (const auto& c : cases) {
    auto got = mix_colors({{hsl(10, 100, 50), {}}, {hsl(350, 100, 50), {}}}, InterpolationSpace::Hsl, c.method);
    ASSERT_TRUE(got);
    // Mixing in hsl gives an srgb colour; read its hue back.
    EXPECT_EQ(got->space, ColorSpace::Srgb);
    auto back = convert_from_linear_srgb(convert_color(*got), InterpolationSpace::Hsl);
    double d = std::fabs(back[0] - c.hue);
    EXPECT_LT(std::min(d, 360 - d), 1e-6) << static_cast<int>(c.method);
  }
}

TEST(Mix, PowerlessHueTakesTheOthers) {
  AbsoluteColor blue = srgb(0, 0, 1);
  auto blue_lch = color_in_interpolation_space(blue, InterpolationSpace::Lch);
  auto grey = color_in_interpolation_space(srgb(0.5, 0.5, 0.5), InterpolationSpace::Lch);
  EXPECT_TRUE(grey.powerless);
  EXPECT_FALSE(blue_lch.powerless);
  auto got = mix_colors({{srgb(0.5, 0.5, 0.5), {}}, {blue, {}}}, InterpolationSpace::Lch, HueInterpolation::Shorter);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->space, ColorSpace::Lch);
  EXPECT_NEAR(got->c2, blue_lch.components[2], 1e-9);
  EXPECT_GE(got->c2, 0);
  EXPECT_LT(got->c2, 360);
  // A colour given in the space keeps its hue.
  auto own = color_in_interpolation_space(AbsoluteColor{50, 0, 77, 1, ColorSpace::Lch, {}}, InterpolationSpace::Lch);
  EXPECT_TRUE(own.same_space);
  EXPECT_FALSE(own.powerless);
  EXPECT_EQ(own.components[2], 77);
}

}  // namespace
}  // namespace color
