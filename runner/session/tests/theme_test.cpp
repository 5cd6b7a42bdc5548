#include "runner/session/theme.h"

#include <gtest/gtest.h>

#include "kernel/style/color_text.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/profiled.h"
#include "kernel/theme_colors/theme_colors.h"
#include "plan/plan.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

using kernel::style::Color;

plan::Plan theme_plan(std::vector<std::pair<std::string, std::string>> rows) {
  plan::testing::PlanBuilder b;
  for (const auto& [name, value] : rows) {
    plan::ThemeRow row;
    row.name = b.str(name);
    row.value = b.str(value);
    b.add(row);
  }
  return b.build();
}

TEST(SessionTheme, RoleRowsBecomeOverridesInRowOrder) {
  const std::uint8_t canvas_text = *kernel::style::parse_accent_color_keyword("canvastext");
  const std::uint8_t label = *kernel::style::parse_accent_color_keyword("-loram-label");
  const plan::Plan plan = theme_plan({
      {"brand", "#102030"},
      {"-loram-label", "brand"},                         // through the theme's colours
      {"canvastext", "transparent"},                     // a plain colour
      {"notarole", "#ffffff"},                           // no role: skipped
      {"-loram-label", "light-dark(#000000, #ffffff)"},  // both appearances
      {"canvastext", "not a colour"},                    // reads neither way: skipped
  });
  const std::vector<ColourOverride> overrides = prepare_session_theme(plan);
  ASSERT_EQ(overrides.size(), 3u);
  EXPECT_EQ(overrides[0], (ColourOverride{label, Color::from_rgba(0x102030ff)}));
  EXPECT_EQ(overrides[1].role, canvas_text);
  EXPECT_EQ(overrides[1].colour, Color::from_rgba(*kernel::style::parse_style_color("transparent")));
  EXPECT_EQ(overrides[2], (ColourOverride{label, Color::light_dark(0x000000ff, 0xffffffff)}));
}

TEST(SessionTheme, EachPlanSeesOnlyItsOwnThemeColours) {
  const plan::Plan first = theme_plan({{"brand", "#ff0000"}, {"-loram-label", "brand"}});
  ASSERT_EQ(prepare_session_theme(first).at(0).colour, Color::from_rgba(0xff0000ff));
  // The second plan has no "brand": the first plan's entry answers no more.
  const plan::Plan second = theme_plan({{"-loram-label", "brand"}});
  EXPECT_TRUE(prepare_session_theme(second).empty());
  EXPECT_FALSE(kernel::theme_colors::theme_color("brand", true));
  // A plan without theme rows leaves the thread with none.
  prepare_session_theme(first);
  EXPECT_TRUE(prepare_session_theme(theme_plan({})).empty());
  EXPECT_FALSE(kernel::theme_colors::theme_color("brand", true));
}

TEST(SessionTheme, ThePlansColourProfilesCountWhileItsRowsAreRead) {
  const std::uint8_t label = *kernel::style::parse_accent_color_keyword("-loram-label");
  auto with_profile = [](bool declared) {
    plan::testing::PlanBuilder b;
    if (declared) {
      plan::ProfileRow profile;
      profile.name = b.str("--mine");
      profile.src = b.str("mine.icc");
      profile.intent = b.str("perceptual");
      b.add(profile);
    }
    plan::ThemeRow row;
    row.name = b.str("-loram-label");
    row.value = b.str("color(--mine 1 0 0)");
    b.add(row);
    return b.build();
  };
  // An outer session's profiles are set aside and come back afterwards.
  const std::vector<kernel::style::SessionProfile> outer{{"--outer", "o", "p"}};
  kernel::style::ScopedSessionProfiles scope(&outer);
  const std::vector<ColourOverride> overrides = prepare_session_theme(with_profile(true));
  ASSERT_EQ(overrides.size(), 1u);
  EXPECT_EQ(overrides[0].role, label);
  EXPECT_EQ(overrides[0].colour.kind, kernel::style::ColorKind::Profiled);
  EXPECT_FALSE(kernel::style::parse_profiled_color("color(--mine 1 0 0)"));
  EXPECT_TRUE(kernel::style::parse_profiled_color("color(--outer 1 0 0)"));
  // Undeclared, the profile is nobody's and the row reads neither way.
  EXPECT_TRUE(prepare_session_theme(with_profile(false)).empty());
}

}  // namespace
}  // namespace runner
