// Colour text into colour values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/white_space.h"
#include "color/color.h"
#include "num/decimal.h"

namespace color {
namespace {

struct NamedColor {
  std::string_view name;
  std::uint8_t r, g, b;
};

constexpr NamedColor kNamedColors[] = {
#include "color/named_colors.inc"
};

static_assert(std::size(kNamedColors) == 148);

bool is_css_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::uint8_t round_byte(double v) {
  // Clamped to 0..255 by the caller; half away from zero, capped at 255.
  double r = std::round(v);
  if (r > 255) r = 255;
  if (r < 0) r = 0;
  return static_cast<std::uint8_t>(r);
}

double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<double> read_number(std::string_view text) {
  if (!is_number_syntax(text)) return std::nullopt;
  auto v = num::parse_f64(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return *v;
}

Rgba8 rgba_from_srgb(const Rgb& c, double alpha) {
  return Rgba8{round_byte(clamp(c.r * 255, 0, 255)), round_byte(clamp(c.g * 255, 0, 255)),
               round_byte(clamp(c.b * 255, 0, 255)), alpha};
}

ParsedColor legacy(Rgba8 rgba, AbsoluteColor absolute) {
  ParsedColor out;
  out.kind = ParsedColor::Kind::Legacy;
  out.rgba = rgba;
  out.absolute = absolute;
  return out;
}

ParsedColor parse_hex(std::string_view digits) {
  std::size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return {};
  int v[8];
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = hex_digit(digits[i]);
    if (v[i] < 0) return {};
  }
  std::uint8_t bytes[4] = {0, 0, 0, 255};
  bool has_alpha = n == 4 || n == 8;
  std::size_t count = has_alpha ? 4 : 3;
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>(n <= 4 ? v[i] * 17 : v[2 * i] * 16 + v[2 * i + 1]);
  double alpha = has_alpha ? bytes[3] / 255.0 : 1.0;
  return legacy(Rgba8{bytes[0], bytes[1], bytes[2], alpha},
                AbsoluteColor{bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0, alpha, ColorSpace::Srgb, {}});
}

ParsedColor parse_named(std::string_view name) {
  if (name.size() > 20) return {};
  auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), name,
                             [](const NamedColor& c, std::string_view n) { return c.name < n; });
  if (it == std::end(kNamedColors) || it->name != name) return {};
  return legacy(Rgba8{it->r, it->g, it->b, 1.0},
                AbsoluteColor{it->r / 255.0, it->g / 255.0, it->b / 255.0, 1.0, ColorSpace::Srgb, {}});
}

// The alpha of a colour function: absent 1, Number as is, Percentage / 100,
// clamped to 0..1; an Angle or a refusal is no colour.
std::optional<double> function_alpha(std::optional<std::string_view> text) {
  if (!text) return 1.0;
  auto c = parse_color_component(*text);
  if (!c || c->kind == ColorComponent::Kind::Angle) return std::nullopt;
  double v = c->kind == ColorComponent::Kind::Percentage ? c->value / 100 : c->value;
  return clamp(v, 0, 1);
}

std::array<bool, 4> missing_flags(const ColorArguments& args) {
  return {args.components[0] == "none", args.components[1] == "none", args.components[2] == "none",
          args.alpha && *args.alpha == "none"};
}

// Saturation, lightness, whiteness and blackness.
std::optional<double> read_fraction(const ColorComponent& c, bool comma_form, double upper) {
  if (c.kind == ColorComponent::Kind::Angle) return std::nullopt;
  if (comma_form && c.kind != ColorComponent::Kind::Percentage) return std::nullopt;
  return clamp(c.value / 100, 0, upper);
}

ParsedColor parse_legacy_function(std::string_view name, std::string_view arguments) {
  auto args = split_color_arguments(arguments);
  if (!args) return {};
  ColorComponent c[3];
  for (int i = 0; i < 3; ++i) {
    auto v = parse_color_component(args->components[i]);
    if (!v) return {};
    c[i] = *v;
  }
  auto alpha = function_alpha(args->alpha);
  if (!alpha) return {};
  auto missing = missing_flags(*args);
  if (name == "rgb" || name == "rgba") {
    double ch[3];
    for (int i = 0; i < 3; ++i) {
      if (c[i].kind == ColorComponent::Kind::Angle) return {};
      if (args->comma_form && c[i].kind != c[0].kind) return {};
      double v = c[i].kind == ColorComponent::Kind::Percentage ? c[i].value * 255 / 100 : c[i].value;
      ch[i] = clamp(v, 0, 255);
    }
    return legacy(Rgba8{round_byte(ch[0]), round_byte(ch[1]), round_byte(ch[2]), *alpha},
                  AbsoluteColor{ch[0] / 255, ch[1] / 255, ch[2] / 255, *alpha, ColorSpace::Srgb, missing});
  }
  bool hwb = name == "hwb";
  if (hwb && args->comma_form) return {};
  if (c[0].kind == ColorComponent::Kind::Percentage) return {};
  double upper = hwb ? INFINITY : 1.0;
  auto s = read_fraction(c[1], args->comma_form, upper);
  auto l = read_fraction(c[2], args->comma_form, upper);
  if (!s || !l) return {};
  Rgb rgb = hwb ? hwb_to_srgb(c[0].value, *s, *l) : hsl_to_srgb(c[0].value, *s, *l);
  return legacy(rgba_from_srgb(rgb, *alpha),
                AbsoluteColor{reduce_hue(c[0].value), *s * 100, *l * 100, *alpha,
                              hwb ? ColorSpace::Hwb : ColorSpace::Hsl, missing});
}

ParsedColor parse_absolute(ColorSpace space, std::string_view arguments, bool clamp_values) {
  if (arguments.find(',') != std::string_view::npos) return {};
  auto args = split_color_arguments(arguments);
  if (!args) return {};
  double scale[3] = {1, 1, 1};
  bool polar = space == ColorSpace::Lch || space == ColorSpace::Oklch;
  switch (space) {
    case ColorSpace::Lab: scale[0] = 100; scale[1] = scale[2] = 125; break;
    case ColorSpace::Lch: scale[0] = 100; scale[1] = 150; break;
    case ColorSpace::Oklab: scale[0] = 1; scale[1] = scale[2] = 0.4; break;
    case ColorSpace::Oklch: scale[0] = 1; scale[1] = 0.4; break;
    default: break;
  }
  double v[3];
  for (int i = 0; i < 3; ++i) {
    auto c = parse_color_component(args->components[i]);
    if (!c) return {};
    bool hue = polar && i == 2;
    if (c->kind == ColorComponent::Kind::Angle && !hue) return {};
    if (c->kind == ColorComponent::Kind::Percentage) {
      if (hue) return {};
      v[i] = c->value / 100 * scale[i];
    } else {
      v[i] = c->value;
    }
  }
  auto alpha = function_alpha(args->alpha);
  if (!alpha) return {};
  if (polar) v[2] = reduce_hue(v[2]);
  if (clamp_values) {
    if (space == ColorSpace::Lab || space == ColorSpace::Lch) v[0] = clamp(v[0], 0, 100);
    if (space == ColorSpace::Oklab || space == ColorSpace::Oklch) v[0] = clamp(v[0], 0, 1);
    if (polar && v[1] < 0) v[1] = 0;
  }
  ParsedColor out;
  out.kind = ParsedColor::Kind::Absolute;
  out.absolute = AbsoluteColor{v[0], v[1], v[2], *alpha, space, missing_flags(*args)};
  return out;
}

}  // namespace

std::string_view trim_ascii_whitespace(std::string_view text) {
  while (!text.empty() && is_css_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_css_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_number_syntax(std::string_view t) {
  std::size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  auto digits = [&] {
    std::size_t start = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    return i - start;
  };
  std::size_t whole = digits();
  if (i < n && t[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  } else if (whole == 0) {
    return false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == n;
}

std::optional<ColorComponent> parse_color_component(std::string_view text) {
  if (text == "none") return ColorComponent{ColorComponent::Kind::Number, 0};
  if (text.ends_with('%')) {
    auto v = read_number(text.substr(0, text.size() - 1));
    if (!v) return std::nullopt;
    return ColorComponent{ColorComponent::Kind::Percentage, *v};
  }
  struct Unit {
    std::string_view suffix;
    double factor;
  };
  static constexpr Unit kUnits[] = {{"deg", 1}, {"grad", 0.9}, {"rad", 57.29577951308232}, {"turn", 360}};
  for (const auto& unit : kUnits) {
    if (!text.ends_with(unit.suffix)) continue;
    auto v = read_number(text.substr(0, text.size() - unit.suffix.size()));
    if (!v) return std::nullopt;
    double degrees = *v * unit.factor;
    if (!std::isfinite(degrees)) return std::nullopt;
    return ColorComponent{ColorComponent::Kind::Angle, degrees};
  }
  auto v = read_number(text);
  if (!v) return std::nullopt;
  return ColorComponent{ColorComponent::Kind::Number, *v};
}

std::optional<double> parse_alpha_component(std::optional<std::string_view> text) { return function_alpha(text); }

std::optional<ColorArguments> split_color_arguments(std::string_view text) {
  text = trim_ascii_whitespace(text);
  ColorArguments out;
  if (text.find(',') != std::string_view::npos) {
    out.comma_form = true;
    std::string_view pieces[4];
    std::size_t count = 0, start = 0;
    for (;;) {
      std::size_t comma = text.find(',', start);
      if (count == 4) return std::nullopt;
      pieces[count++] = trim_ascii_whitespace(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (count != 3 && count != 4) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
      auto p = pieces[i];
      if (p.empty() || p.find(' ') != std::string_view::npos || p.find('/') != std::string_view::npos || p == "none")
        return std::nullopt;
    }
    for (int i = 0; i < 3; ++i) out.components[i] = pieces[i];
    if (count == 4) out.alpha = pieces[3];
    return out;
  }
  std::string_view parts = text;
  if (std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    std::string_view alpha = trim_ascii_whitespace(text.substr(slash + 1));
    if (alpha.empty()) return std::nullopt;
    out.alpha = alpha;
    parts = text.substr(0, slash);
  }
  std::size_t count = 0, i = 0;
  while (i < parts.size()) {
    if (is_css_space(parts[i])) { ++i; continue; }
    std::size_t start = i;
    while (i < parts.size() && !is_css_space(parts[i])) ++i;
    if (count == 3) return std::nullopt;
    out.components[count++] = parts.substr(start, i - start);
  }
  if (count != 3) return std::nullopt;
  return out;
}

std::optional<ColorSpace> color_space_from_name(std::string_view name) {
  if (name == "xyz") return ColorSpace::XyzD65;
  for (const auto& info : kColorSpaces)
    if (info.color_function && info.name == name) return info.space;
  return std::nullopt;
}

double reduce_hue(double hue) {
  double h = std::fmod(hue, 360.0);
  if (h < 0) h += 360;
  if (h >= 360) h = 0;  // a tiny negative remainder plus 360 can round up to 360
  return h;
}

Rgb hsl_to_srgb(double hue, double s, double l) {
  hue = reduce_hue(hue);
  auto f = [&](double n) {
    double k = std::fmod(n + hue / 30, 12.0);
    double m = std::min(k - 3, 9 - k);
    return l - s * std::min(l, 1 - l) * clamp(m, -1, 1);
  };
  return Rgb{f(0), f(8), f(4)};
}

Rgb hwb_to_srgb(double hue, double w, double b) {
  if (w + b >= 1) {
    double grey = w / (w + b);
    return Rgb{grey, grey, grey};
  }
  Rgb pure = hsl_to_srgb(hue, 1, 0.5);
  double scale = 1 - w - b;
  return Rgb{w + scale * pure.r, w + scale * pure.g, w + scale * pure.b};
}

ParsedColor parse_color(std::string_view input, bool clamp_values) {
  input = trim_ascii_whitespace(input);
  char small[64];
  std::string large;
  char* lowered = small;
  if (input.size() > sizeof small) {
    large.resize(input.size());
    lowered = large.data();
  }
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  std::string_view text(lowered, input.size());

  if (text == "transparent")
    return legacy(Rgba8{0, 0, 0, 0}, AbsoluteColor{0, 0, 0, 0, ColorSpace::Srgb, {}});
  if (text == "currentcolor") {
    ParsedColor out;
    out.kind = ParsedColor::Kind::CurrentColor;
    return out;
  }
  if (text.starts_with('#')) return parse_hex(text.substr(1));
  std::size_t open = text.find('(');
  if (open == std::string_view::npos) {
    for (unsigned char c : text)
      if (c >= 0x80) return {};
    return parse_named(text);
  }
  if (!text.ends_with(')') || text.size() < open + 3) return {};
  std::string_view name = text.substr(0, open);
  std::string_view arguments = text.substr(open + 1, text.size() - open - 2);
  if (name == "lab") return parse_absolute(ColorSpace::Lab, arguments, clamp_values);
  if (name == "lch") return parse_absolute(ColorSpace::Lch, arguments, clamp_values);
  if (name == "oklab") return parse_absolute(ColorSpace::Oklab, arguments, clamp_values);
  if (name == "oklch") return parse_absolute(ColorSpace::Oklch, arguments, clamp_values);
  if (name == "color") {
    std::size_t i = 0;
    while (i < arguments.size() && is_css_space(arguments[i])) ++i;
    std::size_t start = i;
    while (i < arguments.size() && !is_css_space(arguments[i])) ++i;
    if (i == arguments.size()) return {};
    auto space = color_space_from_name(arguments.substr(start, i - start));
    if (!space) return {};
    return parse_absolute(*space, arguments.substr(i), false);
  }
  if (name == "rgb" || name == "rgba" || name == "hsl" || name == "hsla" || name == "hwb")
    return parse_legacy_function(name, arguments);
  return {};
}

std::optional<std::pair<std::string_view, std::string_view>> split_light_dark(std::string_view text) {
  constexpr std::string_view kName = "light-dark(";
  if (text.size() < kName.size() + 2) return std::nullopt;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kName[i]) return std::nullopt;
  }
  if (!text.ends_with(')')) return std::nullopt;
  std::string_view inner = text.substr(kName.size(), text.size() - kName.size() - 1);
  int depth = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ',' && depth == 0) {
      return std::make_pair(base::trim_white_space(inner.substr(0, i)), base::trim_white_space(inner.substr(i + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace color
