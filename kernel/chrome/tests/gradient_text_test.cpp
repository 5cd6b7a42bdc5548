#include <gtest/gtest.h>

#include "kernel/chrome/gradient_text.h"
#include "kernel/style/color_text.h"

namespace kernel::chrome {
namespace {

std::string c(const style::Color& color) {
  std::string s;
  style::write_color_css(s, color, false);
  return s;
}

const style::Color kRed = style::Color::from_rgba(0xFF0000FF);
const style::Color kBlue = style::Color::from_rgba(0x0000FFFF);

TEST(GradientText, EmptyAndLinear) {
  EXPECT_EQ(image_list_css({}, true), "none");
  Gradient g;
  g.shape = LinearGradient{false, 0, 0, 90};
  g.stops = {{kRed, 0, 0}, {kBlue, 100, 0}};
  EXPECT_EQ(image_list_css({g}, true), "linear-gradient(90deg, " + c(kRed) + " 0%, " + c(kBlue) + " 100%)");
  g.shape = LinearGradient{true, 1, 1, 0};
  g.stops = {{kRed, 0, 2}, {kBlue, 12.5f, 1}};
  EXPECT_EQ(image_list_css({g}, true), "linear-gradient(to bottom right, " + c(kRed) + ", " + c(kBlue) + " 12.5px)");
  g.shape = LinearGradient{true, 0, 0, 0};
  EXPECT_TRUE(image_list_css({g}, true).starts_with("linear-gradient(to top left,"));
}

TEST(GradientText, RadialConicAndInterpolation) {
  Gradient r;
  r.repeating = true;
  r.shape = RadialGradient{1, 50, 1, 50, 2, 0, 0, 0, 1};
  r.stops = {{kRed, 0, 2}};
  EXPECT_EQ(image_list_css({r}, true), "repeating-radial-gradient(circle closest-side at 50% 50%, " + c(kRed) + ")");
  Gradient e;
  e.shape = RadialGradient{0, 5, 0, 6, 0, 10, 1, 20, 0};
  EXPECT_EQ(image_list_css({e}, true), "radial-gradient(ellipse 10px 20% at 5px 6px)");
  Gradient k;
  k.shape = ConicGradient{0, 10, 1, 20, 0};
  k.space = 14;
  EXPECT_EQ(image_list_css({k}, true), "conic-gradient(from 0deg at 10px 20% in oklch)");
  k.hue = 1;
  EXPECT_EQ(image_list_css({k}, true), "conic-gradient(from 0deg at 10px 20% in oklch longer hue)");
  EXPECT_EQ(image_list_css({e, k}, true),
            "radial-gradient(ellipse 10px 20% at 5px 6px), conic-gradient(from 0deg at 10px 20% in oklch longer hue)");
}

TEST(GradientText, RoleColoursFollowTheFlag) {
  Gradient g;
  g.shape = LinearGradient{false, 0, 0, 45};
  g.stops = {{style::Color::role(0), 50, 0}};
  std::string resolved, kernel_form;
  style::write_color_css(resolved, g.stops[0].color, false);
  style::write_color_css(kernel_form, g.stops[0].color, true);
  EXPECT_EQ(image_list_css({g}, true), "linear-gradient(45deg, " + resolved + " 50%)");
  EXPECT_EQ(image_list_css({g}, false), "linear-gradient(45deg, " + kernel_form + " 50%)");
}

}  // namespace
}  // namespace kernel::chrome
