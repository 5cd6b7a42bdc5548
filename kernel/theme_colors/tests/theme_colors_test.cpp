#include "kernel/theme_colors/theme_colors.h"

#include <gtest/gtest.h>

namespace kernel::theme_colors {
namespace {

class ThemeColors : public ::testing::Test {
 protected:
  void SetUp() override {
    install_theme_colors(std::make_shared<const ThemeColorTable>(ThemeColorTable{
        {"accent", false, "light-dark(black, white)"},
        {"Brand", true, "#ff0000"},
        {"alias", false, "accent"},
        {"role", false, "-loram-platform-color(macos x, red)"},
    }));
  }
  void TearDown() override { install_theme_colors(nullptr); }
};

std::string text_of(const std::optional<color::AbsoluteColor>& c) {
  return c ? color::serialize_color(*c) : "none";
}

TEST_F(ThemeColors, ReadsThemeNamesForBothAppearances) {
  auto accent = theme_color("accent", true);
  ASSERT_TRUE(accent.has_value());
  EXPECT_EQ(text_of(accent->light), text_of(color::parse_color("black", false).absolute));
  EXPECT_EQ(text_of(accent->dark), text_of(color::parse_color("white", false).absolute));
  auto brand = theme_color(" BRAND ", true);
  ASSERT_TRUE(brand.has_value());
  EXPECT_EQ(text_of(brand->light), text_of(brand->dark));
  // Names are not resolved when not allowed, nor through another theme name.
  EXPECT_FALSE(theme_color("accent", false).has_value());
  EXPECT_FALSE(theme_color("alias", true).has_value());
  EXPECT_FALSE(theme_color("role", true).has_value());
  EXPECT_TRUE(theme_color("#00ff00", true).has_value());
}

TEST_F(ThemeColors, RewritesColorMixExpressions) {
  auto themed = rewrite_theme_colors("1px solid color-mix(in srgb, accent 50%, white)");
  ASSERT_TRUE(themed.has_value());
  EXPECT_TRUE(themed->starts_with("1px solid light-dark(")) << *themed;

  auto plain = rewrite_theme_colors("color-mix(red, blue)");
  ASSERT_TRUE(plain.has_value());
  auto expected = color::mix_colors({{color::parse_color("red", false).absolute, std::nullopt},
                                     {color::parse_color("blue", false).absolute, std::nullopt}},
                                    color::InterpolationSpace::Srgb, color::HueInterpolation::Shorter);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(*plain, color::serialize_color(*expected));

  auto nested = rewrite_theme_colors("linear-gradient(color-mix(in oklab, Brand, white 25%), blue)");
  ASSERT_TRUE(nested.has_value());
  EXPECT_TRUE(nested->starts_with("linear-gradient(")) << *nested;
  EXPECT_EQ(nested->find("color-mix"), std::string::npos);
}

TEST_F(ThemeColors, LeavesTextItCannotOrMayNotEvaluate) {
  EXPECT_FALSE(rewrite_theme_colors("url(color-mix(red, blue))").has_value());
  EXPECT_FALSE(rewrite_theme_colors("var(--x, color-mix(red, blue))").has_value());
  EXPECT_FALSE(rewrite_theme_colors("color-mix(in srgb, role, white)").has_value());
  EXPECT_FALSE(rewrite_theme_colors("color-mix(in nowhere, red, white)").has_value());
  EXPECT_FALSE(rewrite_theme_colors("red").has_value());
  EXPECT_FALSE(rewrite_theme_colors("color-mix(red").has_value());
}

}  // namespace
}  // namespace kernel::theme_colors
