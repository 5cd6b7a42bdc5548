#include "plan/locale.h"

#include <array>
#include <string>

#include "base/ascii.h"

namespace plan {
namespace {

std::string_view text_of(const Plan& plan, StrId id) {
  return expect_plan_string(plan, id);
}

std::optional<std::string_view> search_texts(const Plan& plan, RowRange range,
                                             std::string_view key) {
  // The last row whose key is not greater than `key`, by unsigned bytes
  // (std::string_view compares char_traits<char>, which is unsigned order).
  std::uint32_t lo = 0, hi = range.count;  // answer in [lo, hi)
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (text_of(plan, plan.texts[range.first + mid].key) <= key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return std::nullopt;
  const TextRow& row = plan.texts[range.first + lo - 1];
  if (text_of(plan, row.key) != key) return std::nullopt;
  return text_of(plan, row.text);
}

}  // namespace

std::optional<std::string_view> best_plan_locale(const Plan& plan, std::string_view tag) {
  if (plan.locales.empty()) return std::nullopt;
  std::string_view t = tag;
  while (true) {
    for (const LocaleRow& row : plan.locales) {
      std::string_view name = text_of(plan, row.name);
      if (base::ascii_iequals(name, t)) return name;
    }
    std::size_t dash = t.rfind('-');
    if (dash == std::string_view::npos) break;
    t = t.substr(0, dash);
  }
  return text_of(plan, plan.locales[0].name);
}

std::optional<std::string_view> localized_text(const Plan& plan, std::string_view locale,
                                               std::string_view key) {
  if (plan.locales.empty()) return std::nullopt;
  for (const LocaleRow& row : plan.locales) {
    if (text_of(plan, row.name) != locale) continue;
    if (auto hit = search_texts(plan, row.texts, key)) return hit;
    break;
  }
  return search_texts(plan, plan.locales[0].texts, key);
}

std::optional<std::string_view> hour_cycle_of_tag(std::string_view tag) {
  std::size_t start = 0;
  while (start <= tag.size()) {
    std::size_t end = tag.find('-', start);
    if (end == std::string_view::npos) end = tag.size();
    std::string_view sub = tag.substr(start, end - start);
    start = end + 1;
    if (!base::ascii_iequals(sub, "hc")) continue;
    if (end == tag.size()) return std::nullopt;  // the last subtag
    std::size_t next_end = tag.find('-', start);
    if (next_end == std::string_view::npos) next_end = tag.size();
    std::string_view value = tag.substr(start, next_end - start);
    if (base::ascii_iequals(value, "h12")) return "h12";
    if (base::ascii_iequals(value, "h23")) return "h23";
    return std::nullopt;
  }
  return std::nullopt;
}

std::uint8_t generic_font_family(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kKeywords = {
      "system-ui",    "ui-sans-serif", "sans-serif", "ui-serif",     "serif",
      "ui-monospace", "monospace",     "ui-rounded", "-apple-system"};
  const std::string lowered = base::ascii_lower(name);
  for (std::size_t i = 0; i < kKeywords.size(); ++i)
    if (lowered == kKeywords[i]) return static_cast<std::uint8_t>(i + 1);
  return kNotGenericFamily;
}

bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (unsigned char c : path) {
    if (c == '#' || c == '%' || c == ':' || c == '?' || c == '\\') return false;
    if (c < 32 || c == 127) return false;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace plan
