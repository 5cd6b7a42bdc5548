#include "motion/length.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/ascii.h"
#include "base/utf.h"
#include "num/decimal.h"

namespace motion {
namespace {

bool ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool line_break(char c) { return c == '\n' || c == '\r' || c == '\f'; }

bool escape_at(std::string_view t, std::size_t i) {
  return i + 1 < t.size() && t[i] == '\\' && !line_break(t[i + 1]);
}

bool starts_ident(std::string_view t, std::size_t i) {
  if (i >= t.size()) return false;
  const auto c = static_cast<unsigned char>(t[i]);
  if (letter(c) || escape_at(t, i)) return true;
  if (c == '-' && i + 1 < t.size()) {
    const auto n = static_cast<unsigned char>(t[i + 1]);
    return letter(n) || n == '-' || escape_at(t, i + 1);
  }
  return false;
}

constexpr double kMax = 1.7976931348623157e308;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

LengthSum number(double v) {
  LengthSum s;
  s.px = v;
  return s;
}

// -0 below +0; NaN wins.
double pick(double a, double b, bool max) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  if (a == b) {
    const bool a_neg = std::signbit(a);
    return max ? (a_neg ? b : a) : (a_neg ? a : b);
  }
  return max ? std::max(a, b) : std::min(a, b);
}

// The close of a parenthesised group: ")" unless the text has ended.
bool close_group(LengthCursor& c) {
  skip_css_space(c);
  if (c.pos >= c.text.size()) return true;
  if (c.text[c.pos] != ')') return false;
  ++c.pos;
  return true;
}

bool single_unit(const LengthSum& s) {
  if (s.kind == 0) return true;
  if (s.has_percent || s.viewport_mixed) return false;
  return !(s.has_px && s.viewport_unit != 255);
}

// 0 number, 1 px, 2 + unit for a viewport unit.
int unit_of(const LengthSum& s) {
  if (s.kind == 0) return 0;
  if (s.viewport_unit != 255) return 2 + s.viewport_unit;
  return 1;
}
double value_of(const LengthSum& s) { return s.viewport_unit != 255 ? s.viewport : s.px; }

LengthSum with_value(const LengthSum& like, double v) {
  LengthSum out = like;
  if (like.viewport_unit != 255) out.viewport = v;
  else out.px = v;
  return out;
}

}  // namespace

bool skip_css_space(LengthCursor& c) {
  const std::size_t start = c.pos;
  const auto& t = c.text;
  for (;;) {
    if (c.pos < t.size() && ws(t[c.pos])) {
      ++c.pos;
    } else if (c.pos + 1 < t.size() && t[c.pos] == '/' && t[c.pos + 1] == '*') {
      const auto end = t.find("*/", c.pos + 2);
      c.pos = end == std::string_view::npos ? t.size() : end + 2;
    } else {
      break;
    }
  }
  return c.pos != start;
}

std::optional<std::string> read_css_ident(LengthCursor& c) {
  const auto& t = c.text;
  if (!starts_ident(t, c.pos)) return std::nullopt;
  std::string out;
  while (c.pos < t.size()) {
    const auto ch = static_cast<unsigned char>(t[c.pos]);
    if (escape_at(t, c.pos)) {
      ++c.pos;
      if (hex(t[c.pos])) {
        std::uint32_t v = 0;
        int n = 0;
        while (n < 6 && c.pos < t.size() && hex(t[c.pos])) {
          const char h = t[c.pos++];
          v = v * 16 + static_cast<std::uint32_t>(digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
          ++n;
        }
        if (c.pos + 1 < t.size() && t[c.pos] == '\r' && t[c.pos + 1] == '\n') c.pos += 2;
        else if (c.pos < t.size() && ws(t[c.pos])) ++c.pos;
        if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = 0xFFFD;
        base::append_utf8(out, static_cast<char32_t>(v));
      } else {
        std::size_t p = c.pos;
        base::decode_utf8(t, p);
        out.append(t.substr(c.pos, p - c.pos));
        c.pos = p;
      }
    } else if (letter(ch) || digit(static_cast<char>(ch)) || ch == '-') {
      out.push_back(static_cast<char>(ch));
      ++c.pos;
    } else {
      break;
    }
  }
  return out;
}

std::optional<LengthSum> read_length_value(LengthCursor& c) {
  const auto& t = c.text;
  if (c.pos >= t.size()) return std::nullopt;
  if (t[c.pos] == '(') {
    if (c.depth == kMaxLengthDepth) return std::nullopt;
    ++c.pos;
    ++c.depth;
    skip_css_space(c);
    auto sum = read_length_sum(c);
    if (!sum || !close_group(c)) return std::nullopt;
    --c.depth;
    return sum;
  }
  if (starts_ident(t, c.pos)) {
    const std::size_t save = c.pos;
    auto name = read_css_ident(c);
    if (!name) return std::nullopt;
    const std::string lower = base::ascii_lower(*name);
    if (c.pos < t.size() && t[c.pos] == '(') {
      if (c.depth == kMaxLengthDepth) return std::nullopt;
      ++c.pos;
      ++c.depth;
      std::optional<LengthSum> r;
      if (lower == "calc") {
        skip_css_space(c);
        r = read_length_sum(c);
        if (r && !close_group(c)) r.reset();
      } else if (lower == "min") {
        r = read_min_max_clamp(c, MinMaxClamp::Min);
      } else if (lower == "max") {
        r = read_min_max_clamp(c, MinMaxClamp::Max);
      } else if (lower == "clamp") {
        r = read_min_max_clamp(c, MinMaxClamp::Clamp);
      }
      if (!r) return std::nullopt;
      --c.depth;
      return r;
    }
    if (++c.count > kMaxLengthTerms) return std::nullopt;
    if (lower == "e") return number(2.718281828459045);
    if (lower == "pi") return number(3.141592653589793);
    if (lower == "nan") return number(kNaN);
    if (lower == "infinity") return number(std::numeric_limits<double>::infinity());
    if (lower == "-infinity") return number(-std::numeric_limits<double>::infinity());
    c.pos = save;
    return std::nullopt;
  }
  // A number.
  if (++c.count > kMaxLengthTerms) return std::nullopt;
  const std::size_t start = c.pos;
  if (t[c.pos] == '+' || t[c.pos] == '-') {
    ++c.pos;
    if (c.pos >= t.size()) return std::nullopt;
  }
  std::size_t digits = 0;
  while (c.pos < t.size() && digit(t[c.pos])) ++c.pos, ++digits;
  if (c.pos + 1 < t.size() && t[c.pos] == '.' && digit(t[c.pos + 1])) {
    ++c.pos;
    while (c.pos < t.size() && digit(t[c.pos])) ++c.pos, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (c.pos < t.size() && (t[c.pos] == 'e' || t[c.pos] == 'E')) {
    std::size_t p = c.pos + 1;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    if (p < t.size() && digit(t[p])) {
      c.pos = p;
      while (c.pos < t.size() && digit(t[c.pos])) ++c.pos;
    }
  }
  std::string_view digits_text = t.substr(start, c.pos - start);
  if (digits_text.starts_with('+')) digits_text.remove_prefix(1);
  auto parsed = num::parse_f64(digits_text);
  if (!parsed) return std::nullopt;
  double v = std::clamp(*parsed, -kMax, kMax);
  if (v == 0) v = 0;  // -0 becomes +0
  if (c.pos < t.size() && t[c.pos] == '%') {
    ++c.pos;
    LengthSum s;
    s.kind = 1;
    s.has_percent = true;
    s.percent = v;
    return s;
  }
  if (!starts_ident(t, c.pos)) return number(v);
  auto unit = read_css_ident(c);
  if (!unit) return std::nullopt;
  const std::string u = base::ascii_lower(*unit);
  static constexpr std::pair<const char*, double> kPx[] = {
      {"px", 1},  {"in", 96}, {"cm", 37.79527559055118}, {"mm", 3.7795275590551185}, {"q", 0.9448818897637796},
      {"pt", 1.3333333333333333}, {"pc", 16}, {"ch", 8}, {"lh", 16}};
  for (auto [name, factor] : kPx)
    if (u == name) {
      LengthSum s;
      s.kind = 1;
      s.has_px = true;
      s.px = v * factor;
      return s;
    }
  static constexpr const char* kViewport[] = {"vw", "vh", "vmin", "vmax", "svw", "svh", "lvw", "lvh", "dvw", "dvh"};
  for (std::uint8_t i = 0; i < 10; ++i)
    if (u == kViewport[i]) {
      if (!c.viewport_allowed) return std::nullopt;
      LengthSum s;
      s.kind = 1;
      s.viewport_unit = i;
      s.viewport = v;
      return s;
    }
  return std::nullopt;
}

std::optional<LengthSum> read_length_sum(LengthCursor& c) {
  auto acc = read_length_product(c);
  if (!acc) return std::nullopt;
  for (;;) {
    const std::size_t save = c.pos;
    if (!skip_css_space(c) || c.pos >= c.text.size() || (c.text[c.pos] != '+' && c.text[c.pos] != '-')) {
      c.pos = save;
      break;
    }
    const double s = c.text[c.pos] == '+' ? 1 : -1;
    ++c.pos;
    if (!skip_css_space(c)) {
      c.pos = save;
      break;
    }
    auto rhs = read_length_product(c);
    if (!rhs || rhs->kind != acc->kind) return std::nullopt;
    if (acc->kind == 0) {
      acc->px += s * rhs->px;
      continue;
    }
    acc->px += s * rhs->px;
    acc->percent += s * rhs->percent;
    acc->has_px = acc->has_px || rhs->has_px;
    acc->has_percent = acc->has_percent || rhs->has_percent;
    if (acc->viewport_mixed || rhs->viewport_mixed) {
      acc->viewport_mixed = true;
      acc->viewport = kNaN;
      if (acc->viewport_unit == 255) acc->viewport_unit = rhs->viewport_unit;
    } else if (rhs->viewport_unit == 255) {
      // nothing to add
    } else if (acc->viewport_unit == 255) {
      acc->viewport_unit = rhs->viewport_unit;
      acc->viewport = s * rhs->viewport;
    } else if (acc->viewport_unit == rhs->viewport_unit) {
      acc->viewport += s * rhs->viewport;
    } else {
      acc->viewport_mixed = true;
      acc->viewport = kNaN;
    }
  }
  return acc;
}

std::optional<LengthSum> read_length_product(LengthCursor& c) {
  auto acc = read_length_value(c);
  if (!acc) return std::nullopt;
  for (;;) {
    const std::size_t save = c.pos;
    skip_css_space(c);
    if (c.pos >= c.text.size() || (c.text[c.pos] != '*' && c.text[c.pos] != '/')) {
      c.pos = save;
      break;
    }
    const bool times = c.text[c.pos] == '*';
    ++c.pos;
    skip_css_space(c);
    auto rhs = read_length_value(c);
    if (!rhs) return std::nullopt;
    auto scale = [&](LengthSum& l, double k, bool multiply) {
      auto f = [&](double v) { return multiply ? v * k : v / k; };
      if (l.has_px) l.px = f(l.px);
      if (l.has_percent) l.percent = f(l.percent);
      if (l.viewport_unit != 255) l.viewport = f(l.viewport);
    };
    if (acc->kind == 0 && rhs->kind == 0) {
      acc->px = times ? acc->px * rhs->px : acc->px / rhs->px;
    } else if (acc->kind == 1 && rhs->kind == 0) {
      scale(*acc, rhs->px, times);
    } else if (acc->kind == 0 && rhs->kind == 1 && times) {
      const double k = acc->px;
      acc = rhs;
      scale(*acc, k, true);
    } else {
      return std::nullopt;
    }
  }
  return acc;
}

std::optional<LengthSum> read_min_max_clamp(LengthCursor& c, MinMaxClamp which) {
  std::vector<std::optional<LengthSum>> args;  // nullopt: "none"
  skip_css_space(c);
  const auto& t = c.text;
  if (c.pos < t.size() && t[c.pos] == ')') return std::nullopt;
  for (;;) {
    if (args.size() == 32) return std::nullopt;
    skip_css_space(c);
    bool none = false;
    if (which == MinMaxClamp::Clamp) {
      LengthCursor probe = c;
      auto word = read_css_ident(probe);
      if (word && base::ascii_lower(*word) == "none" && !(probe.pos < t.size() && t[probe.pos] == '(')) {
        skip_css_space(probe);
        if (probe.pos >= t.size() || t[probe.pos] == ',' || t[probe.pos] == ')') {
          c = probe;
          none = true;
        }
      }
    }
    if (none) {
      args.emplace_back(std::nullopt);
    } else {
      auto v = read_length_sum(c);
      if (!v) return std::nullopt;
      args.emplace_back(*v);
    }
    skip_css_space(c);
    if (c.pos >= t.size()) break;
    if (t[c.pos] == ',') {
      ++c.pos;
      continue;
    }
    if (t[c.pos] == ')') {
      ++c.pos;
      break;
    }
    return std::nullopt;
  }
  std::optional<std::uint8_t> kind;
  for (const auto& a : args)
    if (a) {
      if (kind && *kind != a->kind) return std::nullopt;
      kind = a->kind;
    }
  if (which != MinMaxClamp::Clamp && args.size() == 1) return args[0];
  std::optional<int> unit;
  for (const auto& a : args)
    if (a) {
      if (!single_unit(*a)) return std::nullopt;
      if (unit && *unit != unit_of(*a)) return std::nullopt;
      unit = unit_of(*a);
    }
  if (!kind) return std::nullopt;
  if (which == MinMaxClamp::Clamp) {
    if (args.size() != 3 || !args[1]) return std::nullopt;
    double v = value_of(*args[1]);
    if (args[2]) v = pick(v, value_of(*args[2]), false);
    if (args[0]) v = pick(value_of(*args[0]), v, true);
    return with_value(*args[1], v);
  }
  double v = value_of(*args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) v = pick(v, value_of(*args[i]), which == MinMaxClamp::Max);
  return with_value(*args[0], v);
}

std::optional<LengthSum> parse_length_expression(std::string_view text, bool viewport_allowed) {
  LengthCursor c{text, 0, 0, 0, viewport_allowed};
  LengthCursor probe = c;
  auto name = read_css_ident(probe);
  if (!name) return std::nullopt;
  const std::string lower = base::ascii_lower(*name);
  if ((lower != "calc" && lower != "min" && lower != "max" && lower != "clamp") || probe.pos >= text.size() ||
      text[probe.pos] != '(')
    return std::nullopt;
  auto v = read_length_value(c);
  if (!v) return std::nullopt;
  skip_css_space(c);
  if (c.pos != text.size()) return std::nullopt;
  return v;
}

}  // namespace motion
