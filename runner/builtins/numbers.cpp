#include "runner/builtins/numbers.h"

#include <cmath>
#include <cstdint>

namespace runner {

double js_round(double x) {
  if (!std::isfinite(x)) return x;
  double f = std::floor(x);
  double r = (x - f < 0.5) ? f : f + 1;
  if (r == 0) return std::signbit(x) ? -0.0 : 0.0;
  return r;
}

double js_max(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return NAN;
  if (a > b) return a;
  if (a == b) return std::signbit(a) ? b : a;
  return b;
}

double js_min(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return NAN;
  if (a < b) return a;
  if (a == b) return std::signbit(a) ? a : b;
  return b;
}

std::optional<CalendarUnit> calendar_unit(std::string_view unit) {
  if (unit == "months") return CalendarUnit::Months;
  if (unit == "years") return CalendarUnit::Years;
  return std::nullopt;
}

namespace {

struct Date {
  int year, month, day;
  auto operator<=>(const Date&) const = default;
};

std::optional<int> read_digits(std::string_view s) {
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<Date> read_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto y = read_digits(s.substr(0, 4));
  auto m = read_digits(s.substr(5, 2));
  auto d = read_digits(s.substr(8, 2));
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > days_in_month(*y, *m)) {
    return std::nullopt;
  }
  return Date{*y, *m, *d};
}

}  // namespace

std::optional<double> calendar_diff(std::string_view from, std::string_view to, CalendarUnit unit) {
  auto a = read_date(from);
  auto b = read_date(to);
  if (!a || !b) return std::nullopt;
  bool negate = *b < *a;
  const Date& later = negate ? *a : *b;
  const Date& earlier = negate ? *b : *a;
  int count;
  if (unit == CalendarUnit::Years) {
    count = later.year - earlier.year;
    bool before =
        later.month == earlier.month ? later.day < earlier.day : later.month < earlier.month;
    if (before) count -= 1;
  } else {
    count = 12 * (later.year - earlier.year) + later.month - earlier.month;
    if (later.day < earlier.day) count -= 1;
  }
  return static_cast<double>(negate ? -count : count);
}

std::optional<TimeStyle> time_style(std::string_view style) {
  if (style == "iso") return TimeStyle::Iso;
  if (style == "short") return TimeStyle::Short;
  if (style == "2-digit") return TimeStyle::TwoDigit;
  return std::nullopt;
}

std::string format_time_of_day(double time, double offset_minutes, TimeStyle style) {
  if (!std::isfinite(time) || !std::isfinite(offset_minutes) || std::fabs(offset_minutes) > 1080) {
    return {};
  }
  double t = std::trunc(time) + offset_minutes * 60'000;
  if (t < -62'135'596'800'000.0 || t > 253'402'300'799'999.0) return {};
  auto ms = static_cast<std::int64_t>(t);
  std::int64_t m = ms % 86'400'000;
  if (m < 0) m += 86'400'000;
  auto two = [](std::int64_t v) {
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  };
  if (style == TimeStyle::Iso) {
    std::int64_t second = m / 1000;
    return two(second / 3600) + ":" + two(second / 60 % 60) + ":" + two(second % 60);
  }
  std::int64_t minute = m / 60'000;
  std::int64_t hour = minute / 60;
  std::int64_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
  std::string out = style == TimeStyle::TwoDigit ? two(hour12) : std::to_string(hour12);
  out += ":" + two(minute % 60);
  out += hour < 12 ? " AM" : " PM";
  return out;
}

}  // namespace runner
