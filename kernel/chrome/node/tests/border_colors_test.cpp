#include <gtest/gtest.h>

#include "kernel/chrome/control_values.h"
#include "kernel/chrome/node/border_colors.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

namespace prop = kernel::style::prop;

TEST(NodeBorderColors, RolesShadeThroughTheBuiltInRoleColours) {
  style::StyleRecord r;
  ASSERT_TRUE(style::parse_style_value(r, prop::border_style_top, style::StyleInput::text("inset")));
  ASSERT_TRUE(style::parse_style_value(r, prop::border_color_top, style::StyleInput::text("Canvas")));
  const auto& canvas = style::kColorRoles[0];
  ASSERT_EQ(canvas.name, "Canvas");
  auto sides = node_border_colors(&r.style, style::Color::from_rgba(0x112233FF));
  EXPECT_EQ(sides[0], style::Color::light_dark(shade_rgba8(canvas.light, true), shade_rgba8(canvas.dark, true)));
  EXPECT_EQ(sides[1], style::Color::from_rgba(0x112233FF));
}

TEST(NodeBorderColors, NodeWithoutStyleBlockPaintsTheCurrentColour) {
  auto sides = node_border_colors(nullptr, style::Color::from_rgba(0x445566FF));
  for (const auto& side : sides) EXPECT_EQ(side, style::Color::from_rgba(0x445566FF));
}

}  // namespace
}  // namespace kernel::chrome
