#include "kernel/text/time_text.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace kernel::text {
namespace {

constexpr const char* kMonths[13] = {"",        "January",  "February", "March",  "April",
                                     "May",     "June",     "July",     "August", "September",
                                     "October", "November", "December"};
constexpr const char* kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to the proleptic Gregorian date (eras of 146097 days
// counted from 0000-03-01).
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {m <= 2 ? y + 1 : y, m, d};
}

std::string clock(std::int64_t s) {
  if (s < 3600) return fmt::format("{:02}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

std::string relative(double time, double now) {
  const double e = std::ceil((time - now) / 60000.0);
  const double a = std::fabs(e);
  double divisor;
  const char* unit;
  if (a < 60) {
    divisor = 1;
    unit = "min.";
  } else if (a < 1440) {
    divisor = 60;
    unit = "hr.";
  } else if (a < 43200) {
    divisor = 1440;
    unit = "day";
  } else if (a < 525600) {
    divisor = 43200;
    unit = "mo.";
  } else {
    divisor = 525600;
    unit = "yr.";
  }
  const double n = std::round(e / divisor);  // halves away from zero
  if (n == 0) return "now";
  std::string label = unit;
  if (divisor == 1440 && std::fabs(n) != 1) label = "days";
  const auto whole = static_cast<std::int64_t>(std::fabs(n));
  return n > 0 ? fmt::format("in {} {}", whole, label) : fmt::format("{} {} ago", whole, label);
}

}  // namespace

std::optional<std::string> format_time_text(const TimeTextRequest& r) {
  const std::string& f = r.format;
  if (f == "relative-reservation") return r.now > r.time ? "59 min, 59 sec ago" : "in 59 min, 59 sec";
  if (!(std::isfinite(r.time) && r.time >= -62135596800000.0 && r.time <= 253402300799999.0)) return std::nullopt;
  if (f == "relative") return relative(r.time, r.now);
  if (f == "timer") {
    const double d = std::fabs(r.time - r.now) / 1000.0;
    if (!std::isfinite(d)) return std::nullopt;
    return clock(static_cast<std::int64_t>(std::min(std::floor(d), 9.0e15)));
  }
  if (f == "countdown") {
    const double d = std::max(r.time - r.now, 0.0) / 1000.0;
    if (!std::isfinite(d)) return std::nullopt;
    return clock(static_cast<std::int64_t>(std::min(std::ceil(d), 9.0e15)));
  }
  const bool date = f == "date-short" || f == "date-medium" || f == "date-long" || f == "date-full";
  const bool tod = f == "time-short" || f == "time-medium";
  if (!date && !tod) return std::nullopt;
  const double c = r.time + r.offset * 60000.0;
  if (!std::isfinite(c)) return std::nullopt;
  const auto day = static_cast<std::int64_t>(std::floor(c / 86400000.0));
  if (date) {
    const Civil cv = civil_from_days(day);
    const std::int64_t weekday = ((day + 4) % 7 + 7) % 7;
    if (f == "date-short") return fmt::format("{}/{}/{:02}", cv.month, cv.day, ((cv.year % 100) + 100) % 100);
    if (f == "date-medium")
      return fmt::format("{} {}, {}", std::string(kMonths[cv.month]).substr(0, 3), cv.day, cv.year);
    if (f == "date-long") return fmt::format("{} {}, {}", kMonths[cv.month], cv.day, cv.year);
    return fmt::format("{}, {} {}, {}", kWeekdays[weekday], kMonths[cv.month], cv.day, cv.year);
  }
  double ms = std::fmod(c, 86400000.0);
  if (ms < 0) ms += 86400000.0;
  const auto S = static_cast<std::int64_t>(ms / 1000.0);
  std::int64_t hour12 = (S / 3600) % 12;
  if (hour12 == 0) hour12 = 12;
  const char* half = S < 43200 ? "AM" : "PM";
  if (f == "time-short") return fmt::format("{}:{:02} {}", hour12, (S / 60) % 60, half);
  return fmt::format("{}:{:02}:{:02} {}", hour12, (S / 60) % 60, S % 60, half);
}

}  // namespace kernel::text
