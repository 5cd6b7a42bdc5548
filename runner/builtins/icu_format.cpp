#include "runner/builtins/icu_format.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "num/js_number.h"

namespace runner {

namespace {

using plan::Value;

constexpr double kMaxOffsetMinutes = 1080;
constexpr double kMinTime = -62'135'596'800'000.0;  // 0001-01-01
constexpr double kMaxTime = 253'402'300'799'999.0;  // 9999-12-31

std::optional<Value> text(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return plan::text_value(out);
}

bool usable_time(const Value& time, const Value& offset) {
  if (!time.is_number() || !offset.is_number()) return false;
  double t = time.as_number(), o = offset.as_number();
  return std::isfinite(t) && std::isfinite(o) && std::fabs(o) <= kMaxOffsetMinutes &&
         t >= kMinTime && t <= kMaxTime;
}

std::optional<icu::DateFormat::EStyle> date_style(std::string_view s) {
  if (s == "short") return icu::DateFormat::kShort;
  if (s == "medium") return icu::DateFormat::kMedium;
  if (s == "long") return icu::DateFormat::kLong;
  if (s == "full") return icu::DateFormat::kFull;
  return std::nullopt;
}

std::optional<Value> format_with(std::unique_ptr<icu::DateFormat> f, double time, double offset) {
  if (!f) return std::nullopt;
  f->adoptTimeZone(new icu::SimpleTimeZone(static_cast<std::int32_t>(offset * 60'000), "offset"));
  icu::UnicodeString out;
  f->format(static_cast<UDate>(std::trunc(time)), out);
  return text(out);
}

std::optional<Value> format_date(HookArgs a) {
  if (!usable_time(a[0], a[1]) || !a[2].is_text() || !a[3].is_text()) return std::nullopt;
  auto style = date_style(a[2].as_text());
  if (!style) return std::nullopt;
  icu::Locale locale(std::string(a[3].as_text()).c_str());
  return format_with(
      std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(*style, locale)),
      a[0].as_number(), a[1].as_number());
}

std::optional<Value> format_time(HookArgs a) {
  if (!usable_time(a[0], a[1]) || !a[2].is_text() || !a[3].is_text()) return std::nullopt;
  std::string_view style = a[2].as_text();
  if (style != "short" && style != "2-digit") return std::nullopt;
  icu::Locale locale(std::string(a[3].as_text()).c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> gen(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return std::nullopt;
  // "j" is the locale's preferred hour cycle; doubled it asks for two digits.
  icu::UnicodeString skeleton(style == "2-digit" ? "jjmm" : "jmm");
  icu::UnicodeString pattern = gen->getBestPattern(skeleton, status);
  if (U_FAILURE(status)) return std::nullopt;
  auto f = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return std::nullopt;
  return format_with(std::move(f), a[0].as_number(), a[1].as_number());
}

std::optional<Value> format_number(double x, int min_fraction, int max_fraction,
                                   std::string_view locale_name) {
  if (!std::isfinite(x)) {
    std::string out;
    num::push_js_number(out, x);
    return plan::text_value(out);
  }
  UErrorCode status = U_ZERO_ERROR;
  auto formatted =
      icu::number::NumberFormatter::withLocale(icu::Locale(std::string(locale_name).c_str()))
          .precision(icu::number::Precision::minMaxFraction(min_fraction, max_fraction))
          .formatDouble(x, status);
  icu::UnicodeString s = formatted.toString(status);
  if (U_FAILURE(status)) return std::nullopt;
  return text(s);
}

bool small_count(const Value& v) {
  return v.is_number() && v.as_number() >= 0 && v.as_number() <= 20 &&
         v.as_number() == std::trunc(v.as_number());
}

}  // namespace

std::optional<std::string> to_fixed_text(double x, double digits) {
  if (!(digits >= 0 && digits <= 100) || digits != std::trunc(digits)) return std::nullopt;
  const int f = static_cast<int>(digits);
  if (std::isnan(x)) return "NaN";
  if (std::fabs(x) >= 1e21 || std::isinf(x)) {
    std::string out;
    num::push_js_number(out, x);
    return out;
  }
  const bool negative = x < 0;
  // The exact decimal expansion of the double (at most 1,074 fraction
  // digits), rounded by hand: a tie goes to the larger magnitude.
  std::string exact = fmt::format("{:.1100f}", std::fabs(x));
  std::size_t point = exact.find('.');
  std::string digits_text = exact.substr(0, point) + exact.substr(point + 1, f);
  bool round_up = exact[point + 1 + f] >= '5';
  if (round_up) {
    int i = static_cast<int>(digits_text.size()) - 1;
    while (i >= 0 && digits_text[i] == '9')
      digits_text[i--] = '0';
    if (i < 0) {
      digits_text.insert(digits_text.begin(), '1');
      ++point;
    } else {
      ++digits_text[i];
    }
  }
  std::string out = digits_text.substr(0, point);
  if (f > 0) out += "." + digits_text.substr(point);
  // As the script does: a negative number keeps its sign even when the
  // digits round to zero (negative zero is not below zero).
  if (negative) out.insert(out.begin(), '-');
  return out;
}

FormatHook icu_format_hook() {
  return [](std::uint8_t id, HookArgs a) -> std::optional<Value> {
    switch (id) {
      case 1:
        return format_time(a);
      case 28:
        return format_date(a);
      case 29:
        if (!a[0].is_number() || !small_count(a[1]) || !small_count(a[2]) || !a[3].is_text() ||
            a[1].as_number() > a[2].as_number()) {
          return std::nullopt;
        }
        return format_number(a[0].as_number(), static_cast<int>(a[1].as_number()),
                             static_cast<int>(a[2].as_number()), a[3].as_text());
      case 48: {
        if (!a[0].is_number() || !a[1].is_number()) return std::nullopt;
        auto s = to_fixed_text(a[0].as_number(), a[1].as_number());
        if (!s) return std::nullopt;
        return plan::text_value(*s);
      }
      case 49:
        if (!a[0].is_number() || !a[1].is_text()) return std::nullopt;
        return format_number(a[0].as_number(), 0, 3, a[1].as_text());
      default:
        return std::nullopt;
    }
  };
}

}  // namespace runner
