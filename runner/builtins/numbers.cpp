#include "runner/builtins/numbers.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "num/decimal.h"
#include "runner/builtins/text_ops.h"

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

namespace runner {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The significand of a number text that passed the grammar, without its sign
// and exponent: digits with an optional point.
struct NumberParts {
  bool negative = false;
  std::string_view mantissa;  // digits and at most one '.'
  std::string_view exponent;  // after 'e'/'E', sign included; may be empty
};

std::optional<NumberParts> split_number(std::string_view s) {
  NumberParts parts;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) parts.negative = s[i++] == '-';
  std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i]))
    ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t fraction = 0;
    while (i < s.size() && is_digit(s[i]))
      ++i, ++fraction;
    if (digits == 0 && fraction == 0) return std::nullopt;
  } else if (digits == 0) {
    return std::nullopt;
  }
  parts.mantissa = s.substr(start, i - start);
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t e = ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i]))
      ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
    parts.exponent = s.substr(e, i - e);
  }
  if (i != s.size()) return std::nullopt;
  return parts;
}

// Rewrites a very long significand as at most 800 significant digits (and a
// sticky 1 when digits were dropped) with the exponent adjusted.
std::string normalise_long(const NumberParts& p) {
  constexpr std::size_t kKeep = 800;
  std::string digits;
  long long point = -1;  // digits before the point, once seen
  for (char c : p.mantissa) {
    if (c == '.') {
      point = static_cast<long long>(digits.size());
    } else {
      digits.push_back(c);
    }
  }
  if (point < 0) point = static_cast<long long>(digits.size());
  // value = 0.digits * 10^point
  std::size_t lead = digits.find_first_not_of('0');
  std::string sign = p.negative ? "-" : "";
  if (lead == std::string::npos) return sign + "0";
  digits.erase(0, lead);
  point -= static_cast<long long>(lead);
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.size() > kKeep) {
    digits.resize(kKeep);
    digits.push_back('1');
  }
  long long exponent = 0;
  if (!p.exponent.empty()) {
    // Exponent texts longer than a few digits only matter for their sign.
    std::string_view e = p.exponent;
    bool neg = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
    for (char c : e) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1'000'000'000) break;
    }
    if (neg) exponent = -exponent;
  }
  long long adjusted = exponent + point;  // value = 0.digits * 10^adjusted
  if (adjusted > 400) return sign + "1e400";
  if (adjusted < -400) return sign + "1e-400";
  return sign + "0." + digits + "e" + std::to_string(adjusted);
}

}  // namespace

std::optional<double> parse_number_text(std::string_view text) {
  std::string_view s = trim_white_space(text);
  std::optional<NumberParts> parts = split_number(s);
  if (!parts) return std::nullopt;
  std::string normalised;
  if (parts->mantissa.size() > 800) {
    normalised = normalise_long(*parts);
    s = normalised;
  }
  auto value = num::parse_f64(s);
  if (!value || std::isinf(*value)) return std::nullopt;
  bool nonzero_digit = parts->mantissa.find_first_of("123456789") != std::string_view::npos;
  if (*value == 0 && nonzero_digit) return std::nullopt;
  return *value;
}

}  // namespace runner
