#pragma once
// Facts a session reports to its runtime about where and when it runs: the
// application's locale, the locale for dates and times (with the user's hour
// cycle when it differs from the locale's), and the wall-clock time of the
// session clock's zero.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front::core::session_facts {

// The first preferred language that a localization serves (itself or one of
// its shorter forms, case ignored); else the first preferred language; else
// the current locale.
std::string choose_locale(const std::vector<std::string>& preferred, const std::vector<std::string>& localizations);
// Whether an hour pattern uses a 12-hour clock ("h" or "K" outside quotes).
bool uses_twelve_hours(std::string_view pattern);
// The current locale's identifier, with an hour cycle ("h12" or "h23") when
// the user's hour pattern disagrees with the locale's.
std::string format_locale_identifier(std::string_view locale_id, std::string_view user_hour_pattern,
                                     std::string_view locale_hour_pattern);
std::string format_locale_identifier();  // the current locale, no user setting
// round(date in ms since 1970 - clock ms), halves away from zero; never -0.
double epoch_at_zero_ms(double date_ms, double clock_ms);
// The current locale as a language tag.
std::string current_locale_tag();

}  // namespace front::core::session_facts
