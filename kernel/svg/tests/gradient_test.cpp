#include "kernel/svg/gradient.h"

#include <gtest/gtest.h>

namespace kernel::svg {
namespace {

TEST(SvgGradient, ReadsNumbersAndPercentages) {
  EXPECT_EQ(svg_length_or_percent(" 50% ")->value, 50);
  EXPECT_TRUE(svg_length_or_percent("50%")->percent);
  EXPECT_EQ(svg_length_or_percent("1IN")->value, 96);
  EXPECT_NEAR(svg_length_or_percent("10mm")->value, 37.795277, 1e-9);
  EXPECT_EQ(svg_length_or_percent("-3")->value, -3);
  for (std::string_view bad : {"", "%", "px", "1em", "1 px", "abc"}) EXPECT_FALSE(svg_length_or_percent(bad)) << bad;
}

TEST(SvgGradient, StopOffsetsClampAndNeverGoBack) {
  EXPECT_EQ(normalise_stop_offsets({"0.8", "0.2", "150%"}), (std::vector<float>{0.8f, 0.8f, 1.f}));
  EXPECT_EQ(normalise_stop_offsets({std::nullopt, "x", "-1", "25%"}), (std::vector<float>{0, 0, 0, 0.25f}));
}

TEST(SvgGradient, UnitsSpreadAndGeometry) {
  EXPECT_TRUE(gradient_user_space("userSpaceOnUse"));
  EXPECT_FALSE(gradient_user_space("userspaceonuse"));
  EXPECT_FALSE(gradient_user_space(std::nullopt));
  EXPECT_EQ(spread_method_of("repeat"), SpreadMethod::Repeat);
  EXPECT_EQ(spread_method_of("Reflect"), SpreadMethod::Pad);

  const GradientBases user = user_space_bases(200, 100);
  EXPECT_EQ(linear_geometry(std::nullopt, std::nullopt, std::nullopt, std::nullopt, user),
            (std::array<float, 4>{0, 0, 200, 0}));
  EXPECT_EQ(linear_geometry("10%", "oops", "50", "100%", user), (std::array<float, 4>{20, 0, 50, 100}));
  // A word that is no number gives fx = 0; no fx gives fx = cx.
  EXPECT_EQ(focal_geometry("middle", std::nullopt, std::nullopt, 5, 6, {}), (std::array<float, 3>{0, 6, 0}));
  EXPECT_EQ(focal_geometry(std::nullopt, std::nullopt, "50%", 5, 6, {}), (std::array<float, 3>{5, 6, 0.5f}));
}

TEST(SvgGradient, DegenerateGradientsPaintTheirLastStopOnlyWhenPadded) {
  EXPECT_TRUE(paints_as_last_stop(false, {0, 0, 0, 0, 0, 0}, SpreadMethod::Pad));
  EXPECT_FALSE(paints_as_last_stop(false, {0, 0, 0, 0, 0, 0}, SpreadMethod::Repeat));
  EXPECT_FALSE(paints_as_last_stop(false, {0, 0, 1, 0, 0, 0}, SpreadMethod::Pad));
  EXPECT_TRUE(paints_as_last_stop(true, {5, 5, 0, 5, 5, 0}, SpreadMethod::Pad));
  EXPECT_FALSE(paints_as_last_stop(true, {5, 5, 0, 4, 5, 0}, SpreadMethod::Pad));
}

}  // namespace
}  // namespace kernel::svg
