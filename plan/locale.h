#pragma once
// Small rules that read plan strings and host- or user-supplied texts
// against the plan's vocabularies: choosing a plan locale, finding a
// localized text, the hour cycle of a locale tag, the generic font family
// keywords and safe relative asset paths. All texts answered are plan
// strings or static texts.

#include <cstdint>
#include <optional>
#include <string_view>

#include "plan/plan.h"

namespace plan {

// The `name` of the plan locale that best matches `tag`: equal ignoring
// ASCII case, trying ever shorter prefixes cut at the last "-", else row 0.
// None when the plan has no locales.
std::optional<std::string_view> best_plan_locale(const Plan& plan, std::string_view tag);

// The text for `key` in the locale named exactly `locale`, falling back to
// row 0's texts; none when neither has it (or there are no locales).
std::optional<std::string_view> localized_text(const Plan& plan, std::string_view locale,
                                               std::string_view key);

// "h12" or "h23" from an "hc" subtag anywhere in the tag; else none.
std::optional<std::string_view> hour_cycle_of_tag(std::string_view tag);

// 1 "system-ui", 2 "ui-sans-serif", 3 "sans-serif", 4 "ui-serif", 5 "serif",
// 6 "ui-monospace", 7 "monospace", 8 "ui-rounded", 9 "-apple-system" (ASCII
// case ignored); 255 for anything else.
inline constexpr std::uint8_t kNotGenericFamily = 255;
std::uint8_t generic_font_family(std::string_view name);

// A relative path that stays inside its folder: not empty, no leading "/",
// none of # % : ? \ or control characters, no empty, "." or ".." segment.
bool is_safe_relative_path(std::string_view path);

}  // namespace plan
