#include <gtest/gtest.h>

#include "kernel/chrome/control_values.h"
#include "kernel/style/parser.h"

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

}  // namespace
}  // namespace kernel::chrome
