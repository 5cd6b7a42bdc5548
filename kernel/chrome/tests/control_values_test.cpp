#include <gtest/gtest.h>

#include "kernel/chrome/control_values.h"
#include "kernel/style/parser.h"
#include "kernel/style/wide.h"

namespace kernel::chrome {
namespace {

namespace prop = kernel::style::prop;

std::optional<long long> ms(std::uint8_t kind, std::string_view t) {
  auto v = control_value_millis(kind, t);
  if (!v) return std::nullopt;
  return static_cast<long long>(*v);
}

TEST(ControlValues, DatesAndTimes) {
  EXPECT_EQ(ms(6, "1970-01-01"), 0);
  EXPECT_TRUE(ms(6, "2000-02-29"));
  EXPECT_FALSE(ms(6, "1900-02-29"));
  EXPECT_FALSE(ms(6, "0000-01-01"));
  EXPECT_FALSE(ms(6, "999-01-01"));
  EXPECT_EQ(ms(6, "2001-01-01"), 978307200000LL);
  EXPECT_EQ(ms(7, "23:59"), 86340000);
  EXPECT_FALSE(ms(7, "24:00"));
  EXPECT_EQ(ms(7, "07:05:09.5"), 25509500);
  EXPECT_FALSE(ms(7, "07:05:09."));
  EXPECT_FALSE(ms(7, "7:05"));
  EXPECT_EQ(ms(8, "1970-01-02T00:00:01"), 86401000);
  EXPECT_EQ(ms(8, "1970-01-02 00:00:01"), 86401000);
  EXPECT_FALSE(ms(8, "1970-01-02_00:00:01"));
  EXPECT_FALSE(ms(5, "12"));
  EXPECT_EQ(control_intrinsic_size(2), std::pair(13.0f, 13.0f));
  EXPECT_EQ(control_intrinsic_size(176), std::pair(347.0f, 25.0f));
}

TEST(InsetBorders, Shading) {
  EXPECT_EQ(shade_rgba8(0x000000FF, true), 0x545454FFu);
  std::uint32_t lifted = shade_rgba8(0x000000FF, false);
  float g = 84 / 255.0f;
  auto expect = static_cast<std::uint32_t>(g * ((g + 0.33f) / g) * 255.99998f);
  EXPECT_EQ(lifted, (expect << 24) | (expect << 16) | (expect << 8) | 0xFF);
  EXPECT_EQ(shade_rgba8(0xFFFFFFFF, false), 0xFFFFFFFFu);
  auto v = static_cast<std::uint32_t>(0.67f * 255.99998f);
  EXPECT_EQ(shade_rgba8(0xFFFFFF80, true), (v << 24) | (v << 16) | (v << 8) | 0x80);

  style::StyleRecord r;
  for (auto p : {prop::border_style_top, prop::border_style_left})
    ASSERT_TRUE(style::parse_style_value(r, p, style::StyleInput::text("inset")));
  ASSERT_TRUE(style::parse_style_value(r, prop::border_style_right, style::StyleInput::text("solid")));
  auto sides = inset_border_colors(r.style, style::Color::from_rgba(0x112233FF));
  EXPECT_EQ(sides[0].rgba, shade_rgba8(0xEEEEEEFF, true));
  EXPECT_EQ(sides[1].rgba, 0x112233FFu);  // solid, no colour: the current colour
}


// An all-inset border of one colour text.
std::array<style::Color, 4> inset_sides(std::string_view colour, ColorResolver resolve = nullptr) {
  style::StyleRecord r;
  for (auto p : {prop::border_style_top, prop::border_style_right, prop::border_style_bottom, prop::border_style_left})
    EXPECT_TRUE(style::parse_style_value(r, p, style::StyleInput::text("inset")));
  for (auto p : {prop::border_color_top, prop::border_color_right, prop::border_color_bottom, prop::border_color_left})
    EXPECT_TRUE(style::parse_style_value(r, p, style::StyleInput::text(colour))) << colour;
  return inset_border_colors(r.style, style::Color::from_rgba(0x112233FF), resolve);
}

std::uint32_t grey(std::uint32_t v, std::uint32_t alpha = 0xFF) { return (v << 24) | (v << 16) | (v << 8) | alpha; }

TEST(InsetBorders, PlainColoursShadeTopLeftDarkerAndRightBottomLighter) {
  struct Case {
    std::string_view colour;
    std::uint32_t dark_side, light_side;
  };
  // Black lifts to 0x54 grey, then that grey lifts by (84/255 + 0.33) / (84/255).
  const std::uint32_t lifted_grey = static_cast<std::uint32_t>(84 / 255.0f * ((84 / 255.0f + 0.33f) / (84 / 255.0f)) *
                                                               255.99998f);
  const Case cases[] = {
      {"#000000", grey(0x54), grey(lifted_grey)},
      {"#ffffff", grey(static_cast<std::uint32_t>(0.67f * 255.99998f)), grey(0xFF)},
      {"#ffffff80", grey(static_cast<std::uint32_t>(0.67f * 255.99998f), 0x80), grey(0xFF, 0x80)},
  };
  for (const Case& k : cases) {
    auto sides = inset_sides(k.colour);
    for (int i : {0, 3}) EXPECT_EQ(sides[static_cast<std::size_t>(i)].rgba, k.dark_side) << k.colour;
    for (int i : {1, 2}) EXPECT_EQ(sides[static_cast<std::size_t>(i)].rgba, k.light_side) << k.colour;
  }
}

TEST(InsetBorders, LightDarkPairsAndResolvedRolesShadeBothSides) {
  auto pair = inset_sides("light-dark(#ffffff, #000000)");
  EXPECT_EQ(pair[0].kind, style::ColorKind::LightDark);
  EXPECT_EQ(pair[0].rgba, shade_rgba8(0xFFFFFFFF, true));
  EXPECT_EQ(pair[0].dark, shade_rgba8(0x000000FF, true));
  EXPECT_EQ(pair[1].dark, shade_rgba8(0x000000FF, false));

  // Without a resolver a role is painted as declared; with one it is shaded.
  auto plain = inset_sides("Canvas");
  EXPECT_EQ(plain[0].kind, style::ColorKind::Role);
  auto resolved = inset_sides("Canvas", [](const style::Color&) { return ResolvedRgba8{1, 0xFFFFFFFF, 0x000000FF}; });
  EXPECT_EQ(resolved[0], style::Color::light_dark(shade_rgba8(0xFFFFFFFF, true), shade_rgba8(0x000000FF, true)));
  auto neither = inset_sides("Canvas", [](const style::Color&) { return ResolvedRgba8{}; });
  EXPECT_EQ(neither[0].kind, style::ColorKind::Role);
}

TEST(InsetBorders, WideColoursAreShadedInLinearLight) {
  style::ColorRecord white;
  white.kind = style::ColorRecord::Wide;
  white.space = style::WideSpace::Srgb;
  white.components[0] = white.components[1] = white.components[2] = 1;
  white.alpha = 0.5;
  EXPECT_EQ(shade_wide_color(white, false), "color(srgb-linear 1 1 1 / 0.5)");
  // (1 - 0.33) / 1 in 64-bit arithmetic.
  EXPECT_EQ(shade_wide_color(white, true),
            "color(srgb-linear 0.6699999999999999 0.6699999999999999 0.6699999999999999 / 0.5)");
  style::ColorRecord black = white;
  black.components[0] = black.components[1] = black.components[2] = 0;
  black.alpha = 1;
  EXPECT_EQ(shade_wide_color(black, true), "color(srgb-linear 0.33 0.33 0.33)");
  EXPECT_EQ(shade_wide_color(black, false), "color(srgb-linear 0.66 0.66 0.66)");
  // Components already above 1 are not raised further.
  style::ColorRecord bright = black;
  bright.space = style::WideSpace::SrgbLinear;
  bright.components[0] = 2;
  EXPECT_EQ(shade_wide_color(bright, false), "color(srgb-linear 2 0 0)");

  auto sides = inset_sides("color(display-p3 0 0 0)");
  ASSERT_EQ(sides[0].kind, style::ColorKind::Wide);
  auto top = style::wide_color_entry(sides[0].index);
  auto right = style::wide_color_entry(sides[1].index);
  ASSERT_TRUE(top && right);
  EXPECT_EQ(top->text, "color(srgb-linear 0.33 0.33 0.33)");
  EXPECT_EQ(right->text, "color(srgb-linear 0.66 0.66 0.66)");

  auto pair = inset_sides("light-dark(color(display-p3 0 0 0), #ffffff)");
  ASSERT_EQ(pair[0].kind, style::ColorKind::Wide);
  auto entry = style::wide_color_entry(pair[0].index);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->text,
            "light-dark(color(srgb-linear 0.33 0.33 0.33), "
            "color(srgb-linear 0.6699999999999999 0.6699999999999999 0.6699999999999999))");
}

}  // namespace
}  // namespace kernel::chrome
