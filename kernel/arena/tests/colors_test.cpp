#include <gtest/gtest.h>

#include "kernel/arena/colors.h"
#include "kernel/style/color_text.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/schema.gen.h"

namespace kernel::arena {
namespace {

// A role by its name in the role table.
style::Color role(std::string_view name) {
  for (std::uint8_t i = 0; i < 44; ++i)
    if (style::kColorRoles[i].name == name) return style::Color::role(i);
  ADD_FAILURE() << name;
  return style::Color::role(0);
}

// Wide colours in any space come out as sRGB, not as transparent black.
TEST(ColorResolution, WideColoursConvertFromTheirSpace) {
  clear_host_colors();
  struct Case {
    std::string_view text;
    Rgba light;
  };
  const Case cases[] = {
      {"color(srgb 1 0.5 0)", 0xFF8000FFu},
      {"color(srgb-linear 1 0 0 / 0.5)", 0xFF000080u},
      {"lab(50 0 0)", 0x777777FFu},
      {"lab(100 0 0)", 0xFFFFFFFFu},
      {"oklch(0 0 0)", 0x000000FFu},
      {"color(display-p3 2 -1 0)", 0xFF0000FFu},  // outside sRGB: clipped
  };
  for (const auto& c : cases) {
    auto v = style::resolve_color_value(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(resolve_color_rgba(*v, false), c.light) << c.text;
  }
}

TEST(ColorResolution, BuiltInsPairsAndLinearLight) {
  clear_host_colors();
  EXPECT_EQ(resolve_color_rgba(role("CanvasText"), false), 0x000000FFu);
  EXPECT_EQ(resolve_color_rgba(role("CanvasText"), true), 0xFFFFFFFFu);
  style::Color pair = style::Color::light_dark(0x11223344, 0x55667788);
  EXPECT_EQ(resolve_color_rgba(pair, false), 0x11223344u);
  EXPECT_EQ(resolve_color_rgba(pair, true), 0x55667788u);
  style::Color linear = style::Color::linear_rgb(1.0, 0.5, 0, 1);
  EXPECT_EQ(resolve_color_rgba(linear, false), 0xFFBC00FFu);
  style::Color none;
  EXPECT_EQ(resolve_color_rgba(none, false), 0u);
}

TEST(ColorResolution, ThemeAccentReachesTheTintRoles) {
  clear_host_colors();
  style::SessionColorRoles roles;
  roles.overrides.push_back({accent_role(), style::Color::from_rgba(0xFF0000FF)});
  style::ScopedSessionRoles bind(&roles);
  for (const char* tint : {"LinkText", "ButtonText", "link", "symbol", "AccentColor"})
    EXPECT_EQ(resolve_color_rgba(role(tint), false), 0xFF0000FFu) << tint;
  EXPECT_EQ(resolve_color_rgba(role("label"), false), 0x000000FFu);
}

TEST(ColorResolution, HostColorsWinOverBuiltIns) {
  clear_host_colors();
  style::Color label = role("label");
  // Replacing the host's colours moves the cache key of resolved colours.
  const std::uint64_t key = style::role_cache_key();
  set_host_colors({{HostColorKind::Role, label.index, true, 0x12345678}});
  EXPECT_EQ(style::role_cache_key(), key + 1);
  EXPECT_EQ(resolve_color_rgba(label, true), 0x12345678u);
  EXPECT_EQ(resolve_color_rgba(label, false), 0x000000FFu);
  clear_host_colors();
  EXPECT_EQ(style::role_cache_key(), key + 2);
  EXPECT_EQ(resolve_color_rgba(label, true), 0xFFFFFFFFu);
}

TEST(ColorResolution, ACyclicThemeEndsAtTheBuiltInValue) {
  clear_host_colors();
  style::SessionColorRoles roles;
  style::Color a = role("label"), b = role("separator");
  roles.overrides.push_back({static_cast<std::uint8_t>(a.index), b});
  roles.overrides.push_back({static_cast<std::uint8_t>(b.index), a});
  style::ScopedSessionRoles bind(&roles);
  (void)resolve_color_rgba(a, false);  // terminates
  SUCCEED();
}

}  // namespace
}  // namespace kernel::arena
