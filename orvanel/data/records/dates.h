#pragma once
// Instants of the data files (`CfDate`: seconds since 2001-01-01T00:00:00Z),
// their JSON form, their local-time text for agents, and the date filters
// that agents pass as `after` and `before`.
//
// Local time is the machine's time zone as the C library's time-zone database
// gives it (TZ, else /etc/localtime), asked per instant so that both sides of
// a clock change print with their own offsets.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"

namespace orvanel::records {

// Seconds between 1970-01-01 and 2001-01-01.
inline constexpr double kCfEpochOffset = 978307200.0;
// The platform's distant past (0000-12-30T00:00:00Z), the default of dates
// that were never set.
inline constexpr double kDistantPast = -63114076800.0;

struct CfDate {
  double seconds = 0;  // since 2001-01-01T00:00:00Z

  // Total order of doubles (NaN sorts after +inf, -0 before +0).
  friend std::strong_ordering operator<=>(const CfDate& a, const CfDate& b) {
    return std::strong_order(a.seconds, b.seconds);
  }
  friend bool operator==(const CfDate& a, const CfDate& b) { return (a <=> b) == 0; }

  static CfDate from_unix_millis(std::int64_t ms) {
    return CfDate{static_cast<double>(ms) / 1000.0 - kCfEpochOffset};
  }

  // "2026-03-14T09:30:00-07:00", or "...Z" where the local offset is zero.
  // Never fails: an instant whose date cannot be represented prints as
  // 1970-01-01T00:00:00Z.
  std::string format_iso8601_local() const;
};

// A calendar date and wall-clock time (no zone).
struct CivilDateTime {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int64_t nanosecond = 0;
};

// An instant with the UTC offset that applies to it.
struct LocalDateTime {
  CivilDateTime utc;           // the instant as a UTC date and time
  std::int32_t offset = 0;     // seconds east of UTC
  CivilDateTime wall() const;  // the same instant on the local clock
  std::int64_t unix_millis() const;
};

// The local date-time of a Unix millisecond count; 1970-01-01T00:00:00 at
// offset zero when the date is out of the calendar's range.
LocalDateTime local_datetime_from_millis(std::int64_t ms);
// The instant that a local wall-clock time names: a repeated hour takes the
// smaller offset (the later instant); a skipped hour is read as UTC.
LocalDateTime local_from_naive(const CivilDateTime& wall);

// An RFC 3339 date-time with offset, as Unix milliseconds (digits below the
// millisecond dropped). Trailing or leading text is refused.
std::expected<std::int64_t, std::string> parse_rfc3339_millis(std::string_view text);

// Reads an `after`/`before` argument: an RFC 3339 date-time, or a bare date
// YYYY-MM-DD meaning local midnight at its start (at the start of the next
// day when `end_of_day`). Refusals name the argument for the agent.
std::expected<CfDate, std::string> parse_filter_date(std::string_view text, std::string_view name,
                                                     bool end_of_day);

// JSON: a number of seconds, or an RFC 3339 string ("invalid date string"
// otherwise); other types are an invalid-type error expecting
// "a CFAbsoluteTime number or ISO-8601 string".
std::expected<CfDate, json::Error> read_cf_date(const json::Decoder& d, const json::Node& node);
// A whole value below 2^63 in magnitude as an integer, other finite values in
// shortest round-trip form, NaN and infinities as null.
void write_cf_date(json::Writer& w, CfDate date);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, int m, int d);
void civil_from_days(std::int64_t days, std::int64_t& y, int& m, int& d);
bool is_valid_date(std::int64_t y, std::int64_t m, std::int64_t d);

}  // namespace orvanel::records
