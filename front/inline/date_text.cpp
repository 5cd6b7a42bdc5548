#include "front/inline/date_text.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/utf.h"

namespace front::inline_text {
namespace {

std::string read_text(const char* bytes, std::uint64_t length) {
  if (bytes == nullptr || length == 0) return {};
  return base::sanitize_utf8(std::string_view(bytes, static_cast<std::size_t>(length)));
}

icu::Locale locale_of(const std::string& identifier) {
  if (identifier.empty()) return icu::Locale::getDefault();
  return icu::Locale::createCanonical(identifier.c_str());
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Calendar unit bits the duration formatters are told to show.
constexpr unsigned kHourUnit = 32, kMinuteUnit = 64, kSecondUnit = 128;

enum class UnitsStyle { positional, abbreviated, shortened, full };
enum class ZeroBehavior { none, standard, pad };

// Words a number of seconds as a duration in a fixed style, the way the
// platform's duration formatter does for the styles the runtime uses.
class DurationFormatter {
 public:
  DurationFormatter(const icu::Locale& locale, const std::string& style) {
    if (style == "sample") units_ = UnitsStyle::abbreviated;
    else if (style == "sample-short") units_ = UnitsStyle::shortened;
    else if (style == "unit") units_ = UnitsStyle::full;
    else units_ = UnitsStyle::positional;
    if (style == "countdown") zeros_ = ZeroBehavior::pad;
    else if (style == "timer") zeros_ = ZeroBehavior::none;
    else zeros_ = ZeroBehavior::standard;
    maximum_units_ = style.starts_with("sample") ? 2 : 0;
    if (units_ != UnitsStyle::positional) {
      UErrorCode status = U_ZERO_ERROR;
      UMeasureFormatWidth width = units_ == UnitsStyle::abbreviated ? UMEASFMT_WIDTH_NARROW
                                  : units_ == UnitsStyle::shortened ? UMEASFMT_WIDTH_SHORT
                                                                    : UMEASFMT_WIDTH_WIDE;
      auto format = std::make_unique<icu::MeasureFormat>(locale, width, status);
      if (U_SUCCESS(status)) measures_ = std::move(format);
    }
  }

  std::optional<std::string> format(std::int64_t seconds, unsigned allowed) const {
    if (seconds < 0) return std::nullopt;
    struct Part {
      std::int64_t value;
      int unit;  // 0 hour, 1 minute, 2 second
    };
    std::vector<Part> parts;
    std::int64_t rest = seconds;
    if (allowed & kHourUnit) {
      parts.push_back({rest / 3600, 0});
      rest %= 3600;
    }
    if (allowed & kMinuteUnit) {
      parts.push_back({rest / 60, 1});
      rest %= 60;
    }
    if (allowed & kSecondUnit) {
      parts.push_back({rest, 2});
      rest = 0;
    }
    if (parts.empty()) return std::nullopt;
    // What the smallest allowed unit cannot show is dropped.
    if (units_ == UnitsStyle::positional) return positional(parts);
    if (!measures_) return std::nullopt;

    // Labelled units drop zero values (keeping at least the smallest) and
    // show at most the maximum number of units, largest first.
    std::vector<Part> shown;
    for (const Part& p : parts)
      if (p.value != 0) shown.push_back(p);
    if (shown.empty()) shown.push_back(parts.back());
    if (maximum_units_ > 0 && shown.size() > maximum_units_) shown.resize(maximum_units_);

    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> list;
    list.reserve(shown.size());
    for (const Part& p : shown) {
      icu::MeasureUnit* unit = p.unit == 0   ? icu::MeasureUnit::createHour(status)
                               : p.unit == 1 ? icu::MeasureUnit::createMinute(status)
                                             : icu::MeasureUnit::createSecond(status);
      if (U_FAILURE(status) || unit == nullptr) {
        delete unit;
        return std::nullopt;
      }
      list.emplace_back(icu::Formattable(static_cast<int64_t>(p.value)), unit, status);
      if (U_FAILURE(status)) return std::nullopt;
    }
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    measures_->formatMeasures(list.data(), static_cast<int32_t>(list.size()), text, position, status);
    if (U_FAILURE(status) || text.isEmpty()) return std::nullopt;
    return to_utf8(text);
  }

 private:
  template <class Parts>
  std::optional<std::string> positional(const Parts& parts) const {
    std::string out;
    bool first = true;
    for (const auto& p : parts) {
      std::string digits = std::to_string(p.value);
      bool pad = !first || zeros_ == ZeroBehavior::pad;
      if (pad && digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
      if (!first) out += ':';
      out += digits;
      first = false;
    }
    return out;
  }

  UnitsStyle units_;
  ZeroBehavior zeros_;
  std::size_t maximum_units_;
  std::unique_ptr<icu::MeasureFormat> measures_;
};

// The formatter caches live for the whole process: each distinct locale and
// style pays for its formatter once. Locale and zone texts come from the
// plan, so a cache that reaches its bound starts over rather than growing
// with every new text.
constexpr std::size_t kCacheBound = 256;

template <class Map>
void keep_bounded(Map& map) {
  if (map.size() >= kCacheBound) map.clear();
}

struct Caches {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>, std::less<>> relative;
  std::map<std::string, std::unique_ptr<DurationFormatter>, std::less<>> durations;
  std::map<std::string, std::unique_ptr<icu::DateFormat>, std::less<>> dates;
};

Caches& caches() {
  static Caches* instance = new Caches();
  return *instance;
}

icu::RelativeDateTimeFormatter* relative_formatter(Caches& c, const std::string& identifier, bool named,
                                                   bool full) {
  std::string key = identifier + "/" + (named ? "true" : "false") + "/" + (full ? "true" : "false");
  auto it = c.relative.find(key);
  if (it != c.relative.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
      locale_of(identifier), nullptr, full ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT,
      UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return nullptr;
  keep_bounded(c.relative);
  return c.relative.emplace(std::move(key), std::move(made)).first->second.get();
}

const DurationFormatter& duration_formatter(Caches& c, const std::string& identifier, const std::string& style) {
  std::string key = style + "/" + identifier;
  auto it = c.durations.find(key);
  if (it == c.durations.end()) {
    keep_bounded(c.durations);
    it = c.durations.emplace(key, std::make_unique<DurationFormatter>(locale_of(identifier), style)).first;
  }
  return *it->second;
}

// Words `offset` units relative to now; `named` allows words such as "now".
std::optional<std::string> relative_text(icu::RelativeDateTimeFormatter& f, bool named, double offset,
                                         URelativeDateTimeUnit unit) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  if (named) f.format(offset, unit, text, status);
  else f.formatNumeric(offset, unit, text, status);
  if (U_FAILURE(status) || text.isEmpty()) return std::nullopt;
  return to_utf8(text);
}

std::optional<std::string> reservation(Caches& c, const DateTextRequest& r, const std::string& loc) {
  auto sample = duration_formatter(c, loc, "sample").format(3599, kMinuteUnit | kSecondUnit);
  auto unit = duration_formatter(c, loc, "unit").format(3540, kMinuteUnit);
  if (!sample || !unit) return std::nullopt;
  icu::RelativeDateTimeFormatter* f = relative_formatter(c, loc, false, true);
  if (f == nullptr) return std::nullopt;
  auto phrase = relative_text(*f, false, r.date < r.reference ? -59 : 59, UDAT_REL_UNIT_MINUTE);
  if (!phrase) return std::nullopt;
  std::size_t at = phrase->find(*unit);
  if (at == std::string::npos) return std::nullopt;
  std::string answer = std::string(*phrase).replace(at, unit->size(), *sample);
  if (auto shorter = duration_formatter(c, loc, "sample-short").format(3599, kMinuteUnit | kSecondUnit))
    answer += "\n" + std::string(*phrase).replace(at, unit->size(), *shorter);
  return answer;
}

std::optional<std::string> relative(Caches& c, const DateTextRequest& r, const std::string& loc) {
  // The runtime sends a whole count; anything else has no wording.
  if (!std::isfinite(r.count) || std::fabs(r.count) >= 9.2e18) return std::nullopt;
  auto n = static_cast<std::int64_t>(r.count);
  icu::RelativeDateTimeFormatter* f = relative_formatter(c, loc, n == 0, false);
  if (f == nullptr) return std::nullopt;
  if (n == 0) return relative_text(*f, true, 0, UDAT_REL_UNIT_SECOND);
  static constexpr URelativeDateTimeUnit kUnits[] = {UDAT_REL_UNIT_MINUTE, UDAT_REL_UNIT_HOUR, UDAT_REL_UNIT_DAY,
                                                     UDAT_REL_UNIT_MONTH, UDAT_REL_UNIT_YEAR};
  if (r.unit > 4) return std::nullopt;
  return relative_text(*f, false, static_cast<double>(n), kUnits[r.unit]);
}

std::optional<std::string> duration(Caches& c, const DateTextRequest& r, const std::string& loc,
                                    const std::string& mode) {
  double d = r.date - r.reference;
  if (!std::isfinite(d)) return std::nullopt;
  double seconds = mode == "countdown" ? std::ceil(std::max(d, 0.0) / 1000) : std::floor(std::fabs(d) / 1000);
  if (seconds >= 9.2e18) return std::nullopt;
  auto whole = static_cast<std::int64_t>(seconds);
  unsigned units = kMinuteUnit | kSecondUnit | (whole >= 3600 ? kHourUnit : 0);
  return duration_formatter(c, loc, mode).format(whole, units);
}

std::optional<std::string> date_or_time(Caches& c, const DateTextRequest& r, const std::string& loc,
                                        const std::string& mode) {
  std::size_t dash = mode.find('-');
  if (dash == std::string::npos) return std::nullopt;
  std::string_view kind = std::string_view(mode).substr(0, dash);
  std::string_view style = std::string_view(mode).substr(dash + 1);
  icu::DateFormat::EStyle s;
  if (style == "short") s = icu::DateFormat::kShort;
  else if (style == "medium") s = icu::DateFormat::kMedium;
  else if (style == "long") s = icu::DateFormat::kLong;
  else if (style == "full") s = icu::DateFormat::kFull;
  else return std::nullopt;
  if (kind != "date" && kind != "time") return std::nullopt;

  std::string key = mode + "/" + loc;
  auto it = c.dates.find(key);
  if (it == c.dates.end()) {
    icu::Locale locale = locale_of(loc);
    std::unique_ptr<icu::DateFormat> made(kind == "date" ? icu::DateFormat::createDateInstance(s, locale)
                                                         : icu::DateFormat::createTimeInstance(s, locale));
    if (!made) return std::nullopt;
    keep_bounded(c.dates);
    it = c.dates.emplace(std::move(key), std::move(made)).first;
  }
  icu::DateFormat& f = *it->second;
  // Every call sets the zone again. An empty or unknown identifier means the
  // system's zone, even when an earlier request set another one on this
  // shared formatter.
  std::string zone = read_text(r.timeZone, r.timeZoneLength);
  std::unique_ptr<icu::TimeZone> tz;
  if (!zone.empty()) {
    tz.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    if (tz && *tz == icu::TimeZone::getUnknown()) tz.reset();
  }
  if (!tz) tz.reset(icu::TimeZone::createDefault());
  f.adoptTimeZone(tz.release());
  if (!std::isfinite(r.date)) return std::nullopt;
  icu::UnicodeString text;
  f.format(static_cast<UDate>(r.date), text);
  if (text.isEmpty()) return std::nullopt;
  return to_utf8(text);
}

}  // namespace

std::optional<std::string> format_date_text(const DateTextRequest& request) {
  std::string mode = read_text(request.mode, request.modeLength);
  std::string loc = read_text(request.locale, request.localeLength);
  Caches& c = caches();
  std::lock_guard guard(c.lock);
  if (mode == "relative-reservation") return reservation(c, request, loc);
  if (mode == "relative") return relative(c, request, loc);
  if (mode == "timer" || mode == "countdown") return duration(c, request, loc, mode);
  return date_or_time(c, request, loc, mode);
}

DateTextCacheSizes date_text_cache_sizes() {
  Caches& c = caches();
  std::lock_guard guard(c.lock);
  return {c.relative.size(), c.durations.size(), c.dates.size()};
}

std::uint64_t date_text_callback(void*, const DateTextRequest* request, std::uint8_t* buffer,
                                 std::uint64_t capacity) {
  if (request == nullptr) return 0;
  std::optional<std::string> text = format_date_text(*request);
  if (!text) return 0;
  if (buffer != nullptr && capacity > 0)
    std::memcpy(buffer, text->data(), static_cast<std::size_t>(std::min<std::uint64_t>(capacity, text->size())));
  return text->size();
}

}  // namespace front::inline_text
