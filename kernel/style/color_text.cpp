#include "kernel/style/color_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/scope.h"
#include "color/color.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/numtext.h"
#include "kernel/style/profiled.h"
#include "kernel/style/schema.gen.h"
#include "kernel/style/text_util.h"
#include "kernel/style/theme.h"
#include "kernel/style/wide.h"

namespace kernel::style {

namespace {

constexpr std::size_t kRoleCount = std::size(kColorRoles);

// A colour from the colour library as the kernel's record: a legacy colour
// as its 8-bit channels, an absolute one with its components, its space
// and the missing-component bits.
ColorRecord record_of(const color::ParsedColor& parsed) {
  ColorRecord c;
  switch (parsed.kind) {
    case color::ParsedColor::Kind::CurrentColor:
      c.kind = ColorRecord::CurrentColor;
      return c;
    case color::ParsedColor::Kind::Legacy:
      c.r = parsed.rgba.r;
      c.g = parsed.rgba.g;
      c.b = parsed.rgba.b;
      c.alpha = parsed.rgba.alpha;
      return c;
    default:
      break;
  }
  const color::AbsoluteColor& a = parsed.absolute;
  c.kind = ColorRecord::Wide;
  c.space = a.space;
  c.components[0] = a.c0;
  c.components[1] = a.c1;
  c.components[2] = a.c2;
  c.alpha = a.alpha;
  for (unsigned i = 0; i < 4; ++i)
    if (a.missing[i]) c.missing = static_cast<std::uint8_t>(c.missing | (1u << i));
  return c;
}

}  // namespace

color::AbsoluteColor absolute_of(const ColorRecord& c) {
  color::AbsoluteColor a;
  if (c.kind != ColorRecord::Wide) {
    a = color::AbsoluteColor{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.alpha, color::ColorSpace::Srgb, {}};
    return a;
  }
  a.c0 = c.components[0];
  a.c1 = c.components[1];
  a.c2 = c.components[2];
  a.alpha = c.alpha;
  a.space = c.space;
  for (unsigned i = 0; i < 4; ++i) a.missing[i] = (c.missing >> i) & 1;
  return a;
}

std::string serialize_color(const ColorRecord& c) { return color::serialize_color(absolute_of(c)); }

std::optional<ColorRecord> parse_color_text(std::string_view text, bool clamp) {
  color::ParsedColor parsed = color::parse_color(text, clamp);
  if (!parsed) return std::nullopt;
  return record_of(parsed);
}

std::optional<std::pair<std::string_view, std::string_view>> split_light_dark(
    std::string_view text) {
  return color::split_light_dark(trim_blanks(text));
}

std::optional<std::uint32_t> parse_style_color(std::string_view text) {
  color::ParsedColor parsed = color::parse_color(base::trim_white_space(text), true);
  if (parsed.kind != color::ParsedColor::Kind::Legacy) return std::nullopt;
  const color::Rgba8& c = parsed.rgba;
  double a = std::round(c.alpha * 255);
  auto alpha = static_cast<std::uint32_t>(std::clamp(a, 0.0, 255.0));
  return std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8 | alpha;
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
