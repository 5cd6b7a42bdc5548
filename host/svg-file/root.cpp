#include "host/svg-file/root.h"

#include <cmath>

#include "base/ascii.h"
#include "base/utf.h"
#include "host/svg-file/unicode_space.h"
#include "num/decimal.h"

namespace svg_file {
namespace {

// Valid UTF-8 only.
std::string_view skip_unicode_ws(std::string_view t) {
  while (!t.empty()) {
    std::size_t pos = 0;
    if (!unicode_ws(base::decode_utf8(t, pos))) break;
    t.remove_prefix(pos);
  }
  return t;
}

bool ascii_ws(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The longest prefix that reads as a decimal number.
std::size_t number_prefix(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    std::size_t j = i + 1, frac = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j, ++frac;
    if (digits + frac > 0) {
      i = j;
      digits += frac;
    }
  }
  if (digits == 0) return 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && t[j] >= '0' && t[j] <= '9') {
      while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
      i = j;
    }
  }
  return i;
}

std::optional<double> whole_number(std::string_view t) {
  if (t.empty() || number_prefix(t) != t.size()) return std::nullopt;
  auto v = num::parse_f64(t.starts_with('+') ? t.substr(1) : t);
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace

bool looks_like_svg(std::string_view bytes) {
  std::string_view t = bytes.substr(0, 4096);
  if (!base::is_valid_utf8(t)) t = bytes.substr(0, base::valid_utf8_prefix(bytes));
  while (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
  for (;;) {
    t = skip_unicode_ws(t);
    if (t.starts_with("<svg:svg")) return true;
    if (t.starts_with("<svg")) {
      if (t.size() == 4) return false;
      std::size_t pos = 4;
      const char32_t next = base::decode_utf8(t, pos);
      return unicode_ws(next) || next == '>' || next == '/';
    }
    if (t.starts_with("<!--")) {
      const auto end = t.find("-->");
      if (end == std::string_view::npos) return false;
      t.remove_prefix(end + 3);
      continue;
    }
    if (t.starts_with("<?") || t.starts_with("<!DOCTYPE") || t.starts_with("<!doctype")) {
      const auto gt = t.find('>');
      if (gt == std::string_view::npos) return false;
      const bool doctype = t[1] == '!';
      const auto bracket = t.find('[');
      if (doctype && bracket != std::string_view::npos && bracket < gt) {
        const auto end = t.find("]>");
        if (end == std::string_view::npos) return false;
        t.remove_prefix(end + 2);
      } else {
        t.remove_prefix(gt + 1);
      }
      continue;
    }
    return false;
  }
}

std::optional<float> parse_svg_length(std::string_view t, bool allow_font_relative) {
  while (!t.empty() && ascii_ws(t.front())) t.remove_prefix(1);
  while (!t.empty() && ascii_ws(t.back())) t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  const std::size_t n = number_prefix(t);
  if (n == 0) return std::nullopt;
  auto v = whole_number(t.substr(0, n));
  if (!v) return std::nullopt;
  const float number = static_cast<float>(*v);
  if (!std::isfinite(number) || number < 0) return std::nullopt;
  std::string_view unit_text = t.substr(n);
  while (!unit_text.empty() && ascii_ws(unit_text.front())) unit_text.remove_prefix(1);
  const std::string unit = base::ascii_lower(unit_text);
  float factor;
  if (unit.empty() || unit == "px") factor = 1;
  else if (unit == "pt") factor = 1.3333334f;
  else if (unit == "pc") factor = 16;
  else if (unit == "mm") factor = 3.7795277f;
  else if (unit == "cm") factor = 37.795277f;
  else if (unit == "in") factor = 96;
  else if (unit == "q") factor = 0.9448819f;
  else if ((unit == "em" || unit == "rem") && allow_font_relative) factor = 16;
  else return std::nullopt;
  const float px = number * factor;
  if (!std::isfinite(px)) return std::nullopt;
  return px;
}

RootSize read_root_size(const std::vector<std::pair<std::string, std::string>>& attributes) {
  RootSize r;
  auto first = [&](std::string_view name) -> const std::string* {
    for (const auto& [n, v] : attributes)
      if (n == name) return &v;
    return nullptr;
  };
  if (const auto* vb = first("viewBox"); vb && base::is_valid_utf8(*vb)) {
    std::vector<float> numbers;
    std::string_view rest = *vb;
    while (!rest.empty()) {
      std::size_t end = 0, pos = 0;
      while (end < rest.size()) {
        pos = end;
        const char32_t c = base::decode_utf8(rest, pos);
        if (unicode_ws(c) || c == ',') break;
        end = pos;
      }
      const std::string_view piece = rest.substr(0, end);
      if (auto n = whole_number(piece)) numbers.push_back(static_cast<float>(*n));
      if (end >= rest.size()) break;
      std::size_t skip = end;
      base::decode_utf8(rest, skip);
      rest.remove_prefix(skip);
    }
    if (numbers.size() == 4 && numbers[2] > 0 && numbers[3] > 0 && std::isfinite(numbers[0]) &&
        std::isfinite(numbers[1]) && std::isfinite(numbers[2]) && std::isfinite(numbers[3])) {
      r.has_view_box = 1;
      r.view_box_min_x = numbers[0];
      r.view_box_min_y = numbers[1];
      r.view_box_width = numbers[2];
      r.view_box_height = numbers[3];
    }
  }
  if (const auto* w = first("width"))
    if (auto px = parse_svg_length(*w, true); px && *px > 0) {
      r.has_width = 1;
      r.width = *px;
    }
  if (const auto* h = first("height"))
    if (auto px = parse_svg_length(*h, true); px && *px > 0) {
      r.has_height = 1;
      r.height = *px;
    }
  return r;
}

}  // namespace svg_file
