#include "orvanel/data/records/dates.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#include "base/utf.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::records {

namespace {

// The calendar's year range (about 262 thousand years either side of 0).
constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The offset (seconds east) of the local zone at a Unix instant; zero when
// the C library cannot tell.
std::int32_t local_offset_at(std::int64_t unix_seconds) {
  if (unix_seconds < std::numeric_limits<time_t>::min() ||
      unix_seconds > std::numeric_limits<time_t>::max())
    return 0;
  time_t t = static_cast<time_t>(unix_seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<std::int32_t>(tm.tm_gmtoff);
}

CivilDateTime civil_from_unix(std::int64_t unix_seconds, std::int64_t nanos) {
  CivilDateTime c;
  std::int64_t days = floor_div(unix_seconds, 86400);
  std::int64_t sod = unix_seconds - days * 86400;
  civil_from_days(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(sod / 3600);
  c.minute = static_cast<int>(sod / 60 % 60);
  c.second = static_cast<int>(sod % 60);
  c.nanosecond = nanos;
  return c;
}

std::int64_t unix_from_civil(const CivilDateTime& c) {
  return days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

bool year_in_range(std::int64_t y) {
  return y >= kMinYear && y <= kMaxYear;
}

LocalDateTime epoch_fallback() {
  return LocalDateTime{};
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int two_digits(std::string_view s, std::size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

std::string format_year(std::int64_t y) {
  if (y >= 0 && y <= 9999) return fmt::format("{:04}", y);
  if (y < 0) return fmt::format("-{:04}", -y);
  return fmt::format("+{}", y);
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (m + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

bool is_valid_date(std::int64_t y, std::int64_t m, std::int64_t d) {
  if (m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= max;
}

CivilDateTime LocalDateTime::wall() const {
  return civil_from_unix(unix_from_civil(utc) + offset, utc.nanosecond);
}

std::int64_t LocalDateTime::unix_millis() const {
  return unix_from_civil(utc) * 1000 + utc.nanosecond / 1'000'000;
}

LocalDateTime local_datetime_from_millis(std::int64_t ms) {
  std::int64_t secs = floor_div(ms, 1000);
  std::int64_t rem = ms - secs * 1000;
  std::int64_t days = floor_div(secs, 86400);
  std::int64_t y;
  int m, d;
  civil_from_days(days, y, m, d);
  // The day number counted from 0001-01-01 must fit 32 bits too.
  std::int64_t from_ce = days + 719162;
  if (!year_in_range(y) || from_ce < std::numeric_limits<std::int32_t>::min() ||
      from_ce > std::numeric_limits<std::int32_t>::max())
    return epoch_fallback();
  LocalDateTime out;
  out.utc = civil_from_unix(secs, rem * 1'000'000);
  out.offset = local_offset_at(secs);
  return out;
}

LocalDateTime local_from_naive(const CivilDateTime& wall) {
  if (!year_in_range(wall.year)) return LocalDateTime{wall, 0};
  std::int64_t as_utc = unix_from_civil(wall);
  // Offsets in use around that time; a wall time can only be produced by one
  // of the offsets the zone has within a day of it.
  std::vector<std::int32_t> candidates;
  for (std::int64_t probe :
       {as_utc - 86400, as_utc - 43200, as_utc, as_utc + 43200, as_utc + 86400}) {
    std::int32_t o = local_offset_at(probe);
    bool seen = false;
    for (std::int32_t c : candidates)
      seen = seen || c == o;
    if (!seen) candidates.push_back(o);
  }
  std::vector<std::int32_t> valid;
  for (std::int32_t o : candidates) {
    std::int64_t instant = as_utc - o;
    if (local_offset_at(instant) == o) valid.push_back(o);
  }
  auto at = [&](std::int32_t o) -> std::optional<LocalDateTime> {
    std::int64_t instant = as_utc - o;
    CivilDateTime utc = civil_from_unix(instant, wall.nanosecond);
    if (!year_in_range(utc.year)) return std::nullopt;
    return LocalDateTime{utc, o};
  };
  if (valid.size() == 1) {
    if (auto r = at(valid[0])) return *r;
  } else if (valid.size() >= 2) {
    std::int32_t lo = valid[0];
    bool all_ok = true;
    for (std::int32_t o : valid) {
      lo = std::min(lo, o);
      all_ok = all_ok && at(o).has_value();
    }
    if (all_ok) return *at(lo);
  }
  return LocalDateTime{wall, 0};
}

std::string CfDate::format_iso8601_local() const {
  double ms_f = std::round((seconds + kCfEpochOffset) * 1000.0);
  std::int64_t ms;
  if (std::isnan(ms_f))
    ms = 0;
  else if (ms_f >= 9223372036854775807.0)
    ms = std::numeric_limits<std::int64_t>::max();
  else if (ms_f <= -9223372036854775808.0)
    ms = std::numeric_limits<std::int64_t>::min();
  else
    ms = static_cast<std::int64_t>(ms_f);
  LocalDateTime ldt = local_datetime_from_millis(ms);
  CivilDateTime w = ldt.wall();
  std::string out = fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", format_year(w.year), w.month,
                                w.day, w.hour, w.minute, w.second);
  if (ldt.offset == 0) {
    out += "Z";
  } else {
    std::int32_t o = ldt.offset;
    char sign = o < 0 ? '-' : '+';
    if (o < 0) o = -o;
    out += fmt::format("{}{:02}:{:02}", sign, o / 3600, o / 60 % 60);
  }
  return out;
}

std::expected<std::int64_t, std::string> parse_rfc3339_millis(std::string_view s) {
  auto bad = [] { return std::unexpected(std::string("invalid date string")); };
  // YYYY-MM-DD?HH:MM:SS
  if (s.size() < 20) return bad();
  if (!all_digits(s.substr(0, 4)) || s[4] != '-' || !all_digits(s.substr(5, 2)) || s[7] != '-' ||
      !all_digits(s.substr(8, 2)))
    return bad();
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return bad();
  if (!all_digits(s.substr(11, 2)) || s[13] != ':' || !all_digits(s.substr(14, 2)) ||
      s[16] != ':' || !all_digits(s.substr(17, 2)))
    return bad();
  std::int64_t year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + two_digits(s, 2);
  int month = two_digits(s, 5), day = two_digits(s, 8);
  int hour = two_digits(s, 11), minute = two_digits(s, 14), second = two_digits(s, 17);
  if (!is_valid_date(year, month, day) || hour > 23 || minute > 59 || second > 60) return bad();
  std::size_t i = 19;
  std::int64_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t start = i;
    std::int64_t scale = 100'000'000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      nanos += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return bad();
  }
  if (i >= s.size()) return bad();
  std::int64_t offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else {
    int sign;
    if (s[i] == '+') {
      sign = 1;
      ++i;
    } else if (s[i] == '-') {
      sign = -1;
      ++i;
    } else if (s.substr(i, 3) == "\xE2\x88\x92") {  // U+2212 minus sign
      sign = -1;
      i += 3;
    } else {
      return bad();
    }
    if (s.size() - i != 5 || !all_digits(s.substr(i, 2)) || s[i + 2] != ':' ||
        !all_digits(s.substr(i + 3, 2)))
      return bad();
    int oh = two_digits(s, i), om = two_digits(s, i + 3);
    if (oh > 23 || om > 59) return bad();
    offset = sign * (oh * 3600 + om * 60);
    i += 5;
  }
  if (i != s.size()) return bad();
  std::int64_t secs =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  return secs * 1000 + nanos / 1'000'000;
}

std::expected<CfDate, std::string> parse_filter_date(std::string_view text, std::string_view name,
                                                     bool end_of_day) {
  std::string_view t = trim_unicode_space(text);
  if (auto ms = parse_rfc3339_millis(t)) return CfDate::from_unix_millis(*ms);
  auto refuse = [&] {
    return std::unexpected(fmt::format(
        "`{}` must be a date like 2026-03-14 or 2026-03-14T09:30:00-07:00, not '{}'.", name, t));
  };
  if (t.size() != 10) return refuse();
  std::string_view parts[3];
  std::size_t n = 0, start = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '-') {
      if (n == 3) return refuse();
      parts[n++] = t.substr(start, i - start);
      start = i + 1;
    }
  }
  if (n != 3) return refuse();
  std::int64_t nums[3];
  for (int k = 0; k < 3; ++k) {
    std::string_view p = parts[k];
    if (!p.empty() && p[0] == '+') p.remove_prefix(1);
    if (!all_digits(p)) return refuse();
    std::uint64_t v = 0;
    for (char c : p) {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      if (v > 0xFFFFFFFFull) return refuse();
    }
    if (k == 0 && v > 0x7FFFFFFFull) return refuse();
    nums[k] = static_cast<std::int64_t>(v);
  }
  // A date the calendar cannot hold (beyond about 262 thousand years) names
  // no valid date either.
  if (!is_valid_date(nums[0], nums[1], nums[2]) || !year_in_range(nums[0])) return refuse();
  CivilDateTime wall;
  wall.year = nums[0];
  wall.month = static_cast<int>(nums[1]);
  wall.day = static_cast<int>(nums[2]);
  if (end_of_day) {
    std::int64_t days = days_from_civil(wall.year, wall.month, wall.day) + 1;
    std::int64_t y;
    int m, d;
    civil_from_days(days, y, m, d);
    if (year_in_range(y)) {
      wall.year = y;
      wall.month = m;
      wall.day = d;
    }
  }
  return CfDate::from_unix_millis(local_from_naive(wall).unix_millis());
}

std::expected<CfDate, json::Error> read_cf_date(const json::Decoder& d, const json::Node& node) {
  using K = json::Node::Kind;
  switch (node.kind) {
    case K::Unsigned:
      return CfDate{static_cast<double>(node.u64)};
    case K::Signed:
      return CfDate{static_cast<double>(node.i64)};
    case K::Float:
      return CfDate{node.f64};
    case K::String: {
      auto ms = parse_rfc3339_millis(node.string);
      if (!ms) return std::unexpected(d.error("invalid date string", node.end));
      return CfDate::from_unix_millis(*ms);
    }
    default:
      return std::unexpected(d.invalid_type(node, "a CFAbsoluteTime number or ISO-8601 string"));
  }
}

void write_cf_date(json::Writer& w, CfDate date) {
  double v = date.seconds;
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9223372036854775808.0)
    w.i64(static_cast<std::int64_t>(v));
  else
    w.f64(v);
}

}  // namespace orvanel::records
