#include "runner/session/theme.h"

#include <memory>

#include "color/color.h"
#include "kernel/style/color_text.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/profiled.h"
#include "kernel/theme_colors/theme_colors.h"
#include "plan/plan.h"

namespace runner {
namespace {

std::uint32_t packed(const color::AbsoluteColor& c) {
  const color::Rgba8 v = color::color_to_srgb8(c);
  double a = v.alpha < 0 ? 0 : v.alpha > 1 ? 1 : v.alpha;
  const auto alpha = static_cast<std::uint32_t>(a * 255 + 0.5);
  return (std::uint32_t{v.r} << 24) | (std::uint32_t{v.g} << 16) | (std::uint32_t{v.b} << 8) | alpha;
}

// A value through the theme's named colours: one colour, or a light and a
// dark one; a side the text leaves without a concrete colour takes the other.
std::optional<kernel::style::Color> theme_value(std::string_view text) {
  auto both = kernel::theme_colors::theme_color(text, true);
  if (!both) return std::nullopt;
  const color::AbsoluteColor& light = both->light ? *both->light : *both->dark;
  const color::AbsoluteColor& dark = both->dark ? *both->dark : *both->light;
  const std::uint32_t l = packed(light), d = packed(dark);
  if (l == d) return kernel::style::Color::from_rgba(l);
  return kernel::style::Color::light_dark(l, d);
}

}  // namespace

std::vector<ColourOverride> prepare_session_theme(const plan::Plan& plan) {
  auto table = std::make_shared<kernel::theme_colors::ThemeColorTable>();
  for (const plan::ThemeRow& row : plan.theme) {
    table->push_back({std::string(plan::expect_plan_string(plan, row.name)), false,
                      std::string(plan::expect_plan_string(plan, row.value))});
  }
  kernel::theme_colors::install_theme_colors(table);

  // The plan's colour profiles are this thread's while its theme rows are
  // read, so that a value in one of them reads; the previous list is back
  // afterwards.
  std::vector<kernel::style::SessionProfile> profiles;
  profiles.reserve(plan.profiles.size());
  for (const plan::ProfileRow& row : plan.profiles) {
    profiles.push_back({std::string(plan::expect_plan_string(plan, row.name)),
                        std::string(plan::expect_plan_string(plan, row.src)),
                        std::string(plan::expect_plan_string(plan, row.intent))});
  }
  kernel::style::ScopedSessionProfiles scope(&profiles);

  std::vector<ColourOverride> out;
  for (const kernel::theme_colors::ThemeColorEntry& row : *table) {
    const auto role = kernel::style::parse_accent_color_keyword(row.name);
    if (!role) continue;
    if (auto colour = theme_value(row.value)) {
      out.push_back({*role, *colour});
    } else if (auto profiled = kernel::style::parse_profiled_color(row.value)) {
      out.push_back({*role, *profiled});
    } else if (auto plain = kernel::style::parse_style_color(row.value)) {
      out.push_back({*role, kernel::style::Color::from_rgba(*plain)});
    }
  }
  return out;
}

}  // namespace runner
