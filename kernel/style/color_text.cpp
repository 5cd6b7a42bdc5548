#include "kernel/style/color_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/scope.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/numtext.h"
#include "kernel/style/profiled.h"
#include "kernel/style/schema.gen.h"
#include "kernel/style/text_util.h"
#include "kernel/style/theme.h"
#include "kernel/style/tokenizer.h"
#include "kernel/style/wide.h"

namespace kernel::style {

namespace {

constexpr std::size_t kRoleCount = std::size(kColorRoles);

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::uint32_t> parse_hex(std::string_view h) {
  for (char c : h)
    if (hex_digit(c) < 0) return std::nullopt;
  auto d = [&](std::size_t i) { return static_cast<std::uint32_t>(hex_digit(h[i])); };
  std::uint32_t r, g, b, a = 255;
  switch (h.size()) {
    case 3:
    case 4:
      r = d(0) * 17, g = d(1) * 17, b = d(2) * 17;
      if (h.size() == 4) a = d(3) * 17;
      break;
    case 6:
    case 8:
      r = d(0) * 16 + d(1), g = d(2) * 16 + d(3), b = d(4) * 16 + d(5);
      if (h.size() == 8) a = d(6) * 16 + d(7);
      break;
    default:
      return std::nullopt;
  }
  return r << 24 | g << 16 | b << 8 | a;
}

ColorRecord from_packed(std::uint32_t v) {
  ColorRecord c;
  c.r = static_cast<std::uint8_t>(v >> 24);
  c.g = static_cast<std::uint8_t>(v >> 16);
  c.b = static_cast<std::uint8_t>(v >> 8);
  c.alpha = (v & 0xFF) / 255.0;
  return c;
}

// One argument of a colour function: a number, a percentage, an angle
// (hue), or "none" (counts as 0).
struct Arg {
  enum Kind { Number, Percent, Angle, None } kind = Number;
  double value = 0;  // angles in degrees
};

std::optional<Arg> read_arg(const Token& t) {
  switch (t.type) {
    case TokenType::Number:
      return Arg{Arg::Number, t.number};
    case TokenType::Percentage:
      return Arg{Arg::Percent, t.number};
    case TokenType::Dimension: {
      double f = 0;
      if (ieq(t.text, "deg"))
        f = 1;
      else if (ieq(t.text, "rad"))
        f = 180 / 3.141592653589793;
      else if (ieq(t.text, "grad"))
        f = 0.9;
      else if (ieq(t.text, "turn"))
        f = 360;
      else
        return std::nullopt;
      return Arg{Arg::Angle, t.number * f};
    }
    case TokenType::Ident:
      if (ieq(t.text, "none")) return Arg{Arg::None, 0};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The arguments: three values and an optional alpha, in the modern form
// (blanks, "/ alpha") or the legacy form (commas).
std::optional<std::vector<Arg>> read_args(TokenCursor in) {
  enum Item { Value, Comma, Slash };
  std::vector<Item> items;
  std::vector<Arg> args;
  while (const Token* t = in.next()) {
    if (t->type == TokenType::Comma) {
      items.push_back(Comma);
    } else if (t->type == TokenType::Delim && t->delim == '/') {
      items.push_back(Slash);
    } else {
      auto a = read_arg(*t);
      if (!a) return std::nullopt;
      args.push_back(*a);
      items.push_back(Value);
    }
  }
  bool legacy = std::find(items.begin(), items.end(), Comma) != items.end();
  std::vector<Item> want;
  std::size_t n = args.size();
  if (n != 3 && n != 4) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) want.push_back(legacy ? Comma : (i == 3 ? Slash : Value));
    if (!legacy && i > 0 && i < 3) want.pop_back();
    want.push_back(Value);
  }
  if (items != want) return std::nullopt;
  if (legacy)
    for (const Arg& a : args)
      if (a.kind == Arg::None) return std::nullopt;
  return args;
}

double alpha_of(const std::vector<Arg>& args) {
  if (args.size() < 4) return 1;
  const Arg& a = args[3];
  if (a.kind == Arg::None) return 0;
  if (a.kind == Arg::Angle) return std::nan("");
  double v = a.kind == Arg::Percent ? a.value / 100 : a.value;
  return std::clamp(v, 0.0, 1.0);
}

std::uint8_t to_byte(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

std::optional<ColorRecord> rgb_function(TokenCursor in) {
  auto args = read_args(in);
  if (!args) return std::nullopt;
  ColorRecord c;
  std::uint8_t* ch[3] = {&c.r, &c.g, &c.b};
  for (int i = 0; i < 3; ++i) {
    const Arg& a = (*args)[static_cast<std::size_t>(i)];
    if (a.kind == Arg::Angle) return std::nullopt;
    double v = a.kind == Arg::Percent ? a.value * 255 / 100 : a.value;
    *ch[i] = to_byte(v);
  }
  c.alpha = alpha_of(*args);
  if (std::isnan(c.alpha)) return std::nullopt;
  return c;
}

double hue_of(const Arg& a) {
  double h = a.kind == Arg::None ? 0 : a.value;
  h = std::fmod(h, 360);
  if (h < 0) h += 360;
  return h;
}

void hsl_to_rgb(double h, double s, double l, double out[3]) {
  auto f = [&](double n) {
    double k = std::fmod(n + h / 30, 12);
    double a = s * std::min(l, 1 - l);
    return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  out[0] = f(0);
  out[1] = f(8);
  out[2] = f(4);
}

std::optional<ColorRecord> hsl_like(TokenCursor in, bool hwb) {
  auto args = read_args(in);
  if (!args) return std::nullopt;
  const auto& a = *args;
  if (a[0].kind == Arg::Percent) return std::nullopt;
  auto frac = [](const Arg& x) -> std::optional<double> {
    if (x.kind == Arg::None) return 0.0;
    if (x.kind == Arg::Angle) return std::nullopt;
    return std::clamp(x.value / 100, 0.0, 1.0);  // a number means percent points
  };
  auto p1 = frac(a[1]), p2 = frac(a[2]);
  if (!p1 || !p2) return std::nullopt;
  double rgb[3];
  double h = hue_of(a[0]);
  if (!hwb) {
    hsl_to_rgb(h, *p1, *p2, rgb);
  } else {
    double w = *p1, b = *p2;
    if (w + b >= 1) {
      double gray = w / (w + b);
      rgb[0] = rgb[1] = rgb[2] = gray;
    } else {
      hsl_to_rgb(h, 1, 0.5, rgb);
      for (double& c : rgb)
        c = c * (1 - w - b) + w;
    }
  }
  ColorRecord c;
  c.r = to_byte(rgb[0] * 255);
  c.g = to_byte(rgb[1] * 255);
  c.b = to_byte(rgb[2] * 255);
  c.alpha = alpha_of(a);
  if (std::isnan(c.alpha)) return std::nullopt;
  return c;
}

constexpr std::string_view kSpaceNames[] = {
    "lab",     "lch",          "oklab",   "oklch", "srgb",    "srgb-linear", "display-p3",
    "a98-rgb", "prophoto-rgb", "rec2020", "xyz",   "xyz-d50", "xyz-d65",
};

// lab(), lch(), oklab(), oklch() and color(<space> ...): components as
// written, percentages scaled to each space's reference range.
std::optional<ColorRecord> wide_function(std::string_view fn, TokenCursor in) {
  ColorRecord c;
  c.kind = ColorRecord::Wide;
  double percent_scale[3] = {1, 1, 1};  // what 100% stands for
  int hue = -1;                         // index of a hue component
  if (ieq(fn, "lab")) {
    c.space = WideSpace::Lab;
    percent_scale[0] = 100, percent_scale[1] = percent_scale[2] = 125;
  } else if (ieq(fn, "lch")) {
    c.space = WideSpace::Lch;
    percent_scale[0] = 100, percent_scale[1] = 150, hue = 2;
  } else if (ieq(fn, "oklab")) {
    c.space = WideSpace::Oklab;
    percent_scale[0] = 1, percent_scale[1] = percent_scale[2] = 0.4;
  } else if (ieq(fn, "oklch")) {
    c.space = WideSpace::Oklch;
    percent_scale[0] = 1, percent_scale[1] = 0.4, hue = 2;
  } else if (ieq(fn, "color")) {
    const Token* space = in.next();
    if (!space || space->type != TokenType::Ident) return std::nullopt;
    bool found = false;
    for (std::size_t i = 4; i < std::size(kSpaceNames); ++i) {
      if (ieq(space->text, kSpaceNames[i])) {
        c.space = static_cast<WideSpace>(i);
        found = true;
      }
    }
    if (!found) return std::nullopt;
    percent_scale[0] = percent_scale[1] = percent_scale[2] = 1;
  } else {
    return std::nullopt;
  }
  int n = 0;
  bool slash = false;
  while (const Token* t = in.next()) {
    if (t->type == TokenType::Delim && t->delim == '/') {
      if (n != 3 || slash) return std::nullopt;
      slash = true;
      continue;
    }
    auto a = read_arg(*t);
    if (!a) return std::nullopt;
    if (slash) {
      if (n != 3) return std::nullopt;
      if (a->kind == Arg::None) {
        c.missing |= 8;
        c.alpha = 0;
      } else if (a->kind == Arg::Angle) {
        return std::nullopt;
      } else {
        c.alpha = std::clamp(a->kind == Arg::Percent ? a->value / 100 : a->value, 0.0, 1.0);
      }
      ++n;
      continue;
    }
    if (n >= 3) return std::nullopt;
    if (a->kind == Arg::None) {
      c.missing = static_cast<std::uint8_t>(c.missing | (1u << n));
    } else if (a->kind == Arg::Angle) {
      if (n != hue) return std::nullopt;
      c.components[n] = a->value;
    } else {
      c.components[n] = a->kind == Arg::Percent ? a->value / 100 * percent_scale[n] : a->value;
    }
    ++n;
  }
  if (n < 3 || (slash && n != 4)) return std::nullopt;
  return c;
}

}  // namespace

std::string serialize_color(const ColorRecord& c) {
  std::string out;
  bool fn_form = c.space <= WideSpace::Oklch;
  if (fn_form) {
    out += kSpaceNames[static_cast<int>(c.space)];
    out += '(';
  } else {
    out += "color(";
    out += kSpaceNames[static_cast<int>(c.space)];
    out += ' ';
  }
  for (int i = 0; i < 3; ++i) {
    if (i) out += ' ';
    if ((c.missing >> i) & 1)
      out += "none";
    else
      append_f64(out, c.components[i]);
  }
  if ((c.missing & 8) || c.alpha != 1) {
    out += " / ";
    if (c.missing & 8)
      out += "none";
    else
      append_f64(out, c.alpha);
  }
  out += ')';
  return out;
}

std::optional<ColorRecord> parse_color_text(std::string_view text, bool /*clamp*/) {
  // Components are always brought into their ranges here.
  std::string_view t = trim_blanks(text);
  if (ieq(t, "transparent")) {
    ColorRecord c;
    c.alpha = 0;
    return c;
  }
  if (ieq(t, "currentcolor")) {
    ColorRecord c;
    c.kind = ColorRecord::CurrentColor;
    return c;
  }
  if (!t.empty() && t[0] == '#') {
    if (auto v = parse_hex(t.substr(1))) return from_packed(*v);
    return std::nullopt;
  }
  std::string lower(t);
  for (auto& c : lower)
    c = ascii_lower(c);
  auto it = std::lower_bound(std::begin(kCssNamedColors), std::end(kCssNamedColors), lower,
                             [](const NamedColorRow& row, const std::string& n) {
                               return row.name < std::string_view(n);
                             });
  if (it != std::end(kCssNamedColors) && it->name == lower) return from_packed(it->rgb << 8 | 0xFF);
  TokenList tokens(t);
  if (!tokens.ok()) return std::nullopt;
  TokenCursor in(tokens);
  const Token* fn = in.next();
  if (!fn || fn->type != TokenType::Function || !in.at_end()) return std::nullopt;
  const auto& toks = tokens.tokens();
  if (fn->block_end >= toks.size()) return std::nullopt;  // unclosed
  TokenCursor inside = in.nested(*fn);
  if (ieq(fn->text, "rgb") || ieq(fn->text, "rgba")) return rgb_function(inside);
  if (ieq(fn->text, "hsl") || ieq(fn->text, "hsla")) return hsl_like(inside, false);
  if (ieq(fn->text, "hwb")) return hsl_like(inside, true);
  return wide_function(fn->text, inside);
}

std::optional<std::pair<std::string_view, std::string_view>> split_light_dark(
    std::string_view text) {
  constexpr std::string_view kHead = "light-dark(";
  if (text.size() <= kHead.size() || !ieq(text.substr(0, kHead.size()), kHead) ||
      text.back() != ')')
    return std::nullopt;
  std::string_view inside = text.substr(kHead.size(), text.size() - kHead.size() - 1);
  int depth = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    char c = inside[i];
    if (c == '(')
      ++depth;
    else if (c == ')')
      --depth;
    else if (c == ',' && depth == 0)
      return std::pair{trim_blanks(inside.substr(0, i)), trim_blanks(inside.substr(i + 1))};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parse_style_color(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (t.size() == 11 && ieq(t, "transparent")) return 0u;
  if (!t.empty() && t[0] == '#')
    if (auto v = parse_hex(t.substr(1))) return *v;
  auto rec = parse_color_text(t, true);
  if (!rec || rec->kind != ColorRecord::Plain) return std::nullopt;
  double a = std::round(rec->alpha * 255);
  auto alpha = static_cast<std::uint32_t>(std::min(a, 255.0));
  return std::uint32_t{rec->r} << 24 | std::uint32_t{rec->g} << 16 | std::uint32_t{rec->b} << 8 |
         alpha;
}

std::optional<std::uint8_t> parse_role_name(std::string_view text) {
  std::string_view t = trim_blanks(text);
  auto upper_first = [](std::string_view n) { return !n.empty() && n[0] >= 'A' && n[0] <= 'Z'; };
  if (t.size() >= 12 && ieq(t.substr(0, 12), "var(--loram-")) {
    std::string_view rest = t.substr(12);
    std::size_t end = rest.find_first_of("),");
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view name = rest.substr(0, end);
    for (std::size_t i = 0; i < kRoleCount; ++i) {
      std::string_view rn = kColorRoles[i].name;
      if (upper_first(rn) && rn != "LinkText" && rn != "AccentColor") continue;
      if (ieq(name, rn)) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
  }
  if (t.size() >= 7 && ieq(t.substr(0, 7), "-loram-")) {
    std::string_view rest = t.substr(7);
    for (std::size_t i = 0; i < kRoleCount; ++i) {
      std::string_view rn = kColorRoles[i].name;
      if (!upper_first(rn) && ieq(rest, rn)) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    const ColorRoleRow& row = kColorRoles[i];
    if (upper_first(row.name) && ieq(t, row.name)) return static_cast<std::uint8_t>(i);
    if (!row.alias.empty() && ieq(t, row.alias)) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

namespace {

std::optional<Color> resolve_color(std::string_view text, int depth);

}  // namespace

std::optional<Color> resolve_color_value(std::string_view text) {
  return resolve_color(text, 0);
}

namespace {

thread_local bool t_theme_guard = false;

// The forms that are more than a plain colour, theme colours first.
std::optional<Color> resolve_theme_color(std::string_view text) {
  std::string_view t0 = text;
  while (!t0.empty() && is_blank(t0.front()))
    t0.remove_prefix(1);
  if (!t0.empty() && t0[0] == '#') return std::nullopt;
  std::string_view t = trim_blanks(text);
  if (!t.empty() && !t_theme_guard) {
    if (auto value = theme_color_text(t)) {
      // The value of a theme colour is not looked up in the theme again.
      base::ScopedSet<bool> guard(t_theme_guard, true);
      auto resolved = resolve_theme_color(*value);
      if (!resolved)
        if (auto plain = parse_style_color(*value)) resolved = Color::from_rgba(*plain);
      return resolved;
    }
  }
  if (auto role = parse_accent_color_keyword(t)) return Color::role(*role);
  if (t0.size() >= 22 && t0.starts_with("-loram-platform-color(")) return parse_platform_color(t);
  if (t0.size() >= 8 && ieq(t0.substr(0, 8), "color(--")) return parse_profiled_color(t);
  if (auto pair = split_light_dark(t)) {
    auto light = parse_style_color(pair->first), dark = parse_style_color(pair->second);
    if (light && dark) return Color::light_dark(*light, *dark);
  }
  if (auto request = parse_wide_color_text(t)) return intern_wide_color(std::move(*request));
  return std::nullopt;
}

std::optional<Color> resolve_color(std::string_view text, int) {
  if (auto c = resolve_theme_color(text)) return c;
  if (auto v = parse_style_color(text)) return Color::from_rgba(*v);
  return std::nullopt;
}

}  // namespace

bool role_follows_accent(std::uint8_t role) {
  if (role >= kRoleCount) return false;
  const ColorRoleRow& row = kColorRoles[role];
  if (row.name == "LinkText" || row.name == "AccentColor") return true;
  bool capital = !row.name.empty() && row.name[0] >= 'A' && row.name[0] <= 'Z';
  return !capital && row.ios_name == "@tint";
}

namespace {

void write_hex(std::string& out, std::uint32_t v) {
  static const char* digits = "0123456789abcdef";
  out += '#';
  for (int shift = 28; shift >= 0; shift -= 4)
    out += digits[(v >> shift) & 15];
}

}  // namespace

static void write_role(std::string& out, std::uint8_t r, bool kernel_form, int depth) {
  if (r >= kRoleCount) {
    out += "transparent";
    return;
  }
  const ColorRoleRow& row = kColorRoles[r];
  if (!kernel_form && role_follows_accent(r)) {
    if (row.name == "AccentColor") {
      out += "var(--loram-accent, AccentColor)";
    } else {
      out += "var(--loram-";
      for (char c : row.name)
        out += ascii_lower(c);
      out += ", var(--loram-accent, AccentColor))";
    }
    return;
  }
  // The session's own colour for the role, unless the role follows the
  // tint; an override naming another role writes that role.
  if (row.name != "AccentColor" && row.ios_name != "@tint" && depth < 8) {
    if (auto o = session_role_override(r)) {
      if (o->kind != ColorKind::Role) {
        write_color_css(out, *o, kernel_form);
        return;
      }
      if (o->index != r) {
        write_role(out, static_cast<std::uint8_t>(o->index), kernel_form, depth + 1);
        return;
      }
    }
  }
  if (!kernel_form && row.name == "AccentColorText") {
    out += "var(--loram-accent-text, AccentColorText)";
    return;
  }
  if (row.name[0] >= 'A' && row.name[0] <= 'Z') {
    out += row.name;
    return;
  }
  out += "var(--loram-";
  out += row.name;
  out += ", ";
  write_color_css(out, Color::light_dark(row.light, row.dark), kernel_form);
  out += ")";
  return;
}

void write_color_css(std::string& out, const Color& color, bool kernel_form) {
  switch (color.kind) {
    case ColorKind::Rgba:
      write_hex(out, color.rgba);
      return;
    case ColorKind::LightDark:
      out += "light-dark(";
      write_hex(out, color.rgba);
      out += ", ";
      write_hex(out, color.dark);
      out += ")";
      return;
    case ColorKind::LinearRgb: {
      out += "color(srgb-linear ";
      for (int i = 0; i < 3; ++i) {
        if (i) out += ' ';
        append_f64(out, color.linear[static_cast<std::size_t>(i)] / 2048.0);
      }
      if (color.alpha < 255) {
        out += " / ";
        append_f64(out, color.alpha / 255.0);
      }
      out += ")";
      return;
    }
    case ColorKind::Role:
      write_role(out, static_cast<std::uint8_t>(color.index), kernel_form, 0);
      return;
    case ColorKind::Named: {
      auto entry = named_color_entry(color.index);
      if (!entry) {
        out += "transparent";
      } else if (kernel_form) {
        out += entry->text;
      } else if (entry->web_text) {
        out += *entry->web_text;
      } else {
        write_color_css(out, entry->fallback, false);
      }
      return;
    }
    case ColorKind::Wide: {
      auto entry = wide_color_entry(color.index);
      out += entry ? std::string_view(entry->text) : std::string_view("transparent");
      return;
    }
    case ColorKind::Profiled: {
      auto entry = profiled_color_entry(color.index);
      out += entry ? std::string_view(entry->text) : std::string_view("transparent");
      return;
    }
    default:
      out += "transparent";
      return;
  }
}

}  // namespace kernel::style
