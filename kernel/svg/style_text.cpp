#include "kernel/svg/style_text.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "base/ascii.h"
#include "base/white_space.h"
#include "kernel/style/color_text.h"
#include "kernel/style/theme.h"
#include "num/decimal.h"

namespace kernel::svg {
namespace {

using kernel::chrome::FilterFunction;

std::string_view trim(std::string_view s) {
  return base::trim_white_space(s);
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && base::ascii_iequals(s.substr(s.size() - suffix.size()), suffix);
}

std::optional<double> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto n = num::parse_f64(text);
  if (!n) return std::nullopt;
  return *n;
}

bool finite_f32(double v) {
  return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
}

// A px length: a number with "px" (any case), or an unsuffixed number whose
// digits are all zero.
std::optional<float> px_length(std::string_view text) {
  std::optional<double> n;
  if (ends_with_ci(text, "px")) {
    n = number(text.substr(0, text.size() - 2));
  } else {
    bool digit = false, nonzero = false;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        digit = true;
        nonzero = nonzero || c != '0';
      } else if (c == 'e' || c == 'E') {
        break;  // the exponent of a zero is still zero
      }
    }
    if (digit && !nonzero) n = number(text);
  }
  if (!n || !finite_f32(*n)) return std::nullopt;
  return static_cast<float>(*n);
}

std::optional<float> amount(std::string_view arg, bool at_most_one) {
  if (arg.empty()) return 1.f;
  double scale = 1;
  if (arg.ends_with('%')) {
    arg.remove_suffix(1);
    scale = 0.01;
  }
  auto n = number(arg);
  if (!n) return std::nullopt;
  const double v = *n * scale;
  if (!(v >= 0) || !finite_f32(v)) return std::nullopt;
  return static_cast<float>(at_most_one ? std::min(v, 1.0) : v);
}

std::optional<float> angle(std::string_view arg) {
  if (arg.empty()) return 0.f;
  struct Unit {
    std::string_view name;
    double factor;
  };
  static constexpr Unit kUnits[] = {{"deg", 1}, {"grad", 0.9}, {"rad", 57.29577951308232}, {"turn", 360}};
  for (const Unit& u : kUnits) {
    if (!ends_with_ci(arg, u.name)) continue;
    auto n = number(arg.substr(0, arg.size() - u.name.size()));
    if (!n) return std::nullopt;
    const double v = *n * u.factor;
    if (!finite_f32(v)) return std::nullopt;
    return static_cast<float>(v);
  }
  auto n = number(arg);
  if (!n || *n != 0) return std::nullopt;
  return 0.f;
}

std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

std::optional<std::string> url_id(std::string_view arg) {
  arg = strip_quotes(arg);
  if (arg.size() < 2 || arg.front() != '#') return std::nullopt;
  return std::string(arg.substr(1));
}

bool unicode_space_at(std::string_view s, std::size_t i, std::size_t* len) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
    *len = 1;
    return true;
  }
  const std::string_view rest = s.substr(i);
  static constexpr std::string_view kWide[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                               "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view w : kWide)
    if (rest.starts_with(w)) {
      *len = w.size();
      return true;
    }
  if (rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' && static_cast<unsigned char>(rest[2]) >= 0x80 &&
      static_cast<unsigned char>(rest[2]) <= 0x8A) {
    *len = 3;
    return true;
  }
  return false;
}

std::vector<std::string_view> shadow_tokens(std::string_view arg) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0, i = 0;
  while (i < arg.size()) {
    std::size_t len = 0;
    if (depth == 0 && unicode_space_at(arg, i, &len)) {
      if (i > start) out.push_back(arg.substr(start, i - start));
      i += len;
      start = i;
      continue;
    }
    if (arg[i] == '(') ++depth;
    if (arg[i] == ')' && depth > 0) --depth;
    ++i;
  }
  if (start < arg.size()) out.push_back(arg.substr(start));
  return out;
}

std::optional<style::Color> shadow_color(std::string_view token) {
  if (auto themed = style::theme_color_text(token)) return style::resolve_color_value(*themed);
  if (auto rgba = style::parse_style_color(token)) return style::Color::from_rgba(*rgba);
  return std::nullopt;
}

std::optional<FilterFunction> drop_shadow(std::string_view arg) {
  FilterFunction f;
  f.kind = FilterFunction::DropShadow;
  std::vector<float> lengths;
  bool have_color = false, color_after_length = false;
  for (std::string_view token : shadow_tokens(arg)) {
    if (auto px = px_length(token); px && lengths.size() < 3 && !color_after_length) {
      lengths.push_back(*px);
      continue;
    }
    if (have_color) return std::nullopt;
    have_color = true;
    color_after_length = !lengths.empty();
    if (base::ascii_iequals(token, "currentcolor")) continue;  // no colour: the current colour
    auto c = shadow_color(token);
    if (!c) return std::nullopt;
    f.color = *c;
  }
  if (lengths.size() < 2) return std::nullopt;
  f.value = lengths[0];
  f.y = lengths[1];
  f.blur = lengths.size() > 2 ? lengths[2] : 0.f;
  if (!(f.blur >= 0)) return std::nullopt;
  return f;
}

std::optional<FilterFunction> filter_function(std::string_view name, std::string_view arg) {
  FilterFunction f;
  struct AmountRow {
    std::string_view name;
    FilterFunction::Kind kind;
    bool at_most_one;
  };
  static constexpr AmountRow kAmounts[] = {
      {"brightness", FilterFunction::Brightness, false}, {"contrast", FilterFunction::Contrast, false},
      {"saturate", FilterFunction::Saturate, false},     {"grayscale", FilterFunction::Grayscale, true},
      {"invert", FilterFunction::Invert, true},          {"opacity", FilterFunction::Opacity, true},
      {"sepia", FilterFunction::Sepia, true},
  };
  for (const AmountRow& row : kAmounts) {
    if (row.name != name) continue;
    auto v = amount(arg, row.at_most_one);
    if (!v) return std::nullopt;
    f.kind = row.kind;
    f.value = *v;
    return f;
  }
  if (name == "blur") {
    f.kind = FilterFunction::Blur;
    if (arg.empty()) return f;
    auto px = px_length(arg);
    if (!px || !(*px >= 0)) return std::nullopt;
    f.value = *px;
    return f;
  }
  if (name == "hue-rotate") {
    auto a = angle(arg);
    if (!a) return std::nullopt;
    f.kind = FilterFunction::HueRotate;
    f.value = *a;
    return f;
  }
  if (name == "url") {
    auto id = url_id(arg);
    if (!id) return std::nullopt;
    f.kind = FilterFunction::Url;
    f.id = std::move(*id);
    return f;
  }
  if (name == "drop-shadow") return drop_shadow(arg);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<FilterFunction>> parse_svg_filter_text(std::string_view text) {
  text = trim(text);
  std::vector<FilterFunction> out;
  if (text.empty() || base::ascii_iequals(text, "none")) return out;
  while (!text.empty()) {
    if (out.size() == kMaxFilterFunctions) return std::nullopt;
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string name = base::ascii_lower(text.substr(0, open));
    int depth = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string_view::npos) return std::nullopt;
    auto f = filter_function(name, trim(text.substr(open + 1, close - open - 1)));
    if (!f) return std::nullopt;
    out.push_back(std::move(*f));
    text = base::trim_start_white_space(text.substr(close + 1));
  }
  return out;
}

std::optional<SvgClipPath> parse_svg_clip_path_text(std::string_view text) {
  text = trim(text);
  if (text.size() > 4 && base::ascii_iequals(text.substr(0, 4), "url(") && text.back() == ')') {
    const std::string_view inside = text.substr(4, text.size() - 5);
    if (inside.find(')') == std::string_view::npos)
      if (auto id = url_id(trim(inside))) return SvgClipPath{std::move(*id)};
  }
  auto shape = motion::parse_clip_value(text);
  if (!shape) return std::nullopt;
  return SvgClipPath{std::move(*shape)};
}

void install_svg_style_readers() {
  static std::once_flag once;
  std::call_once(once, [] {
    kernel::style::install_filter_parser(
        [](std::string_view text) -> std::shared_ptr<const kernel::style::FilterValue> {
          auto items = parse_svg_filter_text(text);
          if (!items) return nullptr;
          auto value = std::make_shared<SvgFilterListValue>();
          value->items = std::move(*items);
          return value;
        });
    kernel::style::install_clip_path_parser(
        [](std::string_view text) -> std::shared_ptr<const kernel::style::ClipPathValue> {
          auto clip = parse_svg_clip_path_text(text);
          if (!clip) return nullptr;
          auto value = std::make_shared<SvgClipPathValue>();
          value->clip = std::move(*clip);
          return value;
        });
  });
}

}  // namespace kernel::svg
