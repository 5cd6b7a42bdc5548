#pragma once
// The number, date and time routines of the built-in library, on plain doubles
// and texts. They follow the script language's number rules.

#include <optional>
#include <string>
#include <string_view>

namespace runner {

// Halves go up; a zero result keeps the sign of a negative argument.
double js_round(double x);
// Math.max / Math.min: NaN wins; +0 is larger than -0.
double js_max(double a, double b);
double js_min(double a, double b);

// Reads a decimal number text (white space trimmed, optional sign, digits with
// an optional fraction, optional exponent). None for anything else, for an
// infinite result and for an underflow to zero.
std::optional<double> parse_number_text(std::string_view text);

enum class CalendarUnit { Months, Years };
std::optional<CalendarUnit> calendar_unit(std::string_view unit);
// Whole months or years from one YYYY-MM-DD date to another, negative when the
// second is earlier; none when a date is not a real calendar date.
std::optional<double> calendar_diff(std::string_view from, std::string_view to, CalendarUnit unit);

enum class TimeStyle { Iso, Short, TwoDigit };
std::optional<TimeStyle> time_style(std::string_view style);
// The time of day of `time` (ms since the epoch) at `offset_minutes` east of
// UTC: "HH:MM:SS" for Iso, a 12-hour clock for Short and TwoDigit. The empty
// text for times outside years 1 to 9999, non-finite numbers and offsets past
// 18 hours.
std::string format_time_of_day(double time, double offset_minutes, TimeStyle style);

}  // namespace runner
