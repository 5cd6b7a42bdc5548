#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "color/color.h"

namespace color {
namespace {

std::optional<ColorSpace> space_named(std::string_view name) {
  for (const auto& info : kColorSpaces)
    if (info.name == name) return info.space;
  return std::nullopt;
}
std::optional<InterpolationSpace> interpolation_named(std::string_view name) {
  for (const auto& info : kInterpolationSpaces)
    if (info.name == name) return info.space;
  return std::nullopt;
}

void expect_close(double got, double want, const std::string& what) {
  // colorjs.io reaches OKLab through XYZ, which differs in the seventh or
  // eighth digit from the coefficients on linear sRGB that we use.
  EXPECT_NEAR(got, want, 2e-6 * std::max(1.0, std::fabs(want))) << what;
}

// The golden table: conversions computed by colorjs.io (tools/golden/gen.mjs).
TEST(Convert, AgreesWithAnIndependentImplementation) {
  std::ifstream in(std::string(ORV_TEST_DIR) + "/conversions.golden.tsv");
  ASSERT_TRUE(in) << "golden table missing";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string direction, name;
    double v[6];
    fields >> direction >> name >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    ASSERT_TRUE(fields) << line;
    if (direction == "to-linear") {
      auto space = space_named(name);
      ASSERT_TRUE(space) << name;
      Rgb lin = convert_color(AbsoluteColor{v[0], v[1], v[2], 1, *space, {}});
      expect_close(lin.r, v[3], line);
      expect_close(lin.g, v[4], line);
      expect_close(lin.b, v[5], line);
    } else {
      auto space = interpolation_named(name);
      ASSERT_TRUE(space) << name;
      auto out = convert_from_linear_srgb(Rgb{v[0], v[1], v[2]}, *space);
      for (int i = 0; i < 3; ++i) expect_close(out[i], v[3 + i], line);
      // And back again.
      Rgb back = interpolation_space_to_linear_srgb(out, *space);
      expect_close(back.r, v[0], line + " (back)");
      expect_close(back.g, v[1], line + " (back)");
      expect_close(back.b, v[2], line + " (back)");
    }
    ++rows;
  }
  EXPECT_GT(rows, 100);
}

TEST(Convert, EdgeCases) {
  EXPECT_DOUBLE_EQ(srgb_decode(0.5), 0.21404114048223255);
  EXPECT_DOUBLE_EQ(srgb_decode(-0.5), -0.21404114048223255);
  EXPECT_NEAR(srgb_encode(srgb_decode(0.5)), 0.5, 1e-15);
  Rgb grey = convert_color(AbsoluteColor{50, 0, 0, 1, ColorSpace::Lab, {}});
  for (double c : {grey.r, grey.g, grey.b}) EXPECT_NEAR(c, 0.18418651851244416, 1e-15);
  Rgb white = convert_color(AbsoluteColor{1, 0, 0, 1, ColorSpace::Oklab, {}});
  for (double c : {white.r, white.g, white.b}) EXPECT_NEAR(c, 1, 1e-9);
  Rgb lch0 = convert_color(AbsoluteColor{50, 0, 123, 1, ColorSpace::Lch, {}});
  EXPECT_EQ(lch0, grey);
  Rgb pq = convert_color(AbsoluteColor{0.5807, 0.5807, 0.5807, 1, ColorSpace::Rec2100Pq, {}});
  EXPECT_NEAR(pq.r, 1.0001, 2e-3);
  EXPECT_NEAR(pq.g, pq.r, 1e-12);
  Rgb pq_negative = convert_color(AbsoluteColor{-0.5, -0.5, -0.5, 1, ColorSpace::Rec2100Pq, {}});
  EXPECT_EQ(pq_negative, (Rgb{0, 0, 0}));
  Rgb hlg = convert_color(AbsoluteColor{0.75, 0.75, 0.75, 1, ColorSpace::Rec2100Hlg, {}});
  for (double c : {hlg.r, hlg.g, hlg.b}) EXPECT_NEAR(c, 1, 1e-9);
  auto black = convert_from_linear_srgb({0, 0, 0}, InterpolationSpace::Hsl);
  EXPECT_EQ(black, (std::array<double, 3>{0, 0, 0}));
  auto white_hsl = convert_from_linear_srgb({1, 1, 1}, InterpolationSpace::Hsl);
  EXPECT_EQ(white_hsl[1], 0);
  EXPECT_NEAR(white_hsl[2], 100, 1e-12);
  // XYZ-D50 goes through the Bradford adaptation; D50 white is sRGB white.
  Rgb d50 = convert_color(AbsoluteColor{0.9642956764295677, 1, 0.8251046025104602, 1, ColorSpace::XyzD50, {}});
  for (double c : {d50.r, d50.g, d50.b}) EXPECT_NEAR(c, 1, 1e-6);
}

// rec2020 is the rec2100-linear primaries behind the piecewise BT.2020 curve,
// written out here on its own.
TEST(Convert, Rec2020Curve) {
  const double alpha = 1.09929682680944, beta = 0.018053968510807;
  auto decode = [&](double v) {
    double a = std::fabs(v);
    double r = a < 4.5 * beta ? a / 4.5 : std::pow((a + alpha - 1) / alpha, 1 / 0.45);
    return v < 0 ? -r : r;
  };
  for (double v : {0.0, 0.05, 0.0812, 0.0813, 0.5, 1.0, -0.3, 1.2}) {
    Rgb got = convert_color(AbsoluteColor{v, v / 2, 0.25, 1, ColorSpace::Rec2020, {}});
    Rgb want = convert_color(AbsoluteColor{decode(v), decode(v / 2), decode(0.25), 1, ColorSpace::Rec2100Linear, {}});
    EXPECT_NEAR(got.r, want.r, 1e-12) << v;
    EXPECT_NEAR(got.g, want.g, 1e-12) << v;
    EXPECT_NEAR(got.b, want.b, 1e-12) << v;
    auto back = convert_from_linear_srgb(got, InterpolationSpace::Rec2020);
    EXPECT_NEAR(back[0], v, 1e-9) << v;
  }
}

TEST(Convert, EightBit) {
  Rgba8 p3 = color_to_srgb8(AbsoluteColor{1, 0, 0, 0.5, ColorSpace::DisplayP3, {}});
  EXPECT_EQ(p3, (Rgba8{255, 0, 0, 128 / 255.0}));
  EXPECT_EQ(color_to_srgb8(AbsoluteColor{0.5, 0.5, 0.5, 1, ColorSpace::Srgb, {}}), (Rgba8{128, 128, 128, 1}));
  EXPECT_EQ(color_to_srgb8(AbsoluteColor{120, 100, 50, 1, ColorSpace::Hsl, {}}), (Rgba8{0, 255, 0, 1}));
}

}  // namespace
}  // namespace color
