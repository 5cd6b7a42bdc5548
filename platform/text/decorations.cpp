#include "platform/text/decorations.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform::text {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<double> number_of(const StyleObject& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (const double* d = std::get_if<double>(&it->second)) return *d;
  return std::nullopt;
}

// The half height of a stroke's pattern.
double half_extent(TextDecorationStyle style, double g) {
  switch (style) {
    case TextDecorationStyle::double_: return 2 * g + std::max(g, 1.0);
    case TextDecorationStyle::wavy: return g + std::max(1.25 * g, 1.0);
    default: return g * 0.5;
  }
}

}  // namespace

std::optional<TextDecorationStyle> decoration_style_from_raw(std::uint8_t raw) {
  if (raw > 4) return std::nullopt;
  return TextDecorationStyle(raw);
}

TextDecorationStyle parse_decoration_style(const std::optional<std::string>& text) {
  if (!text) return TextDecorationStyle::solid;
  const std::string t = lower(*text);
  if (t == "double") return TextDecorationStyle::double_;
  if (t == "dotted") return TextDecorationStyle::dotted;
  if (t == "dashed") return TextDecorationStyle::dashed;
  if (t == "wavy") return TextDecorationStyle::wavy;
  return TextDecorationStyle::solid;
}

TextDecorationThickness TextDecorationThickness::parse(const StyleValue& value) {
  using K = Kind;
  if (const double* d = std::get_if<double>(&value))
    return std::isfinite(*d) && *d >= 0 ? TextDecorationThickness{K::points, *d} : TextDecorationThickness{};
  if (const std::string* s = std::get_if<std::string>(&value))
    return lower(*s) == "from-font" ? TextDecorationThickness{K::from_font, 0} : TextDecorationThickness{};
  if (const StyleObject* o = std::get_if<StyleObject>(&value)) {
    const auto pct = number_of(*o, "pct");
    if (pct && std::isfinite(*pct) && *pct >= 0) return {K::percent, *pct};
  }
  return {};
}

std::optional<double> TextDecorationThickness::points(double s, double t) const {
  double r = 0;
  switch (kind) {
    case Kind::points: r = value; break;
    case Kind::percent: r = s * value / 100; break;
    case Kind::from_font: r = t > 0 ? t : std::max(s / 16, 0.5); break;
    case Kind::automatic: r = t > 0 ? t : std::max(s / 16, 1.0); break;
  }
  if (!(r > 0)) return std::nullopt;
  return r;
}

TextUnderlineOffset TextUnderlineOffset::parse(const StyleValue& value) {
  if (const CalcExpression* c = std::get_if<CalcExpression>(&value))
    return {Kind::calc, 0, 0, *c};
  if (const StyleObject* o = std::get_if<StyleObject>(&value)) {
    if (o->contains("px") || o->contains("pct"))
      return {Kind::fixed, number_of(*o, "px").value_or(0), number_of(*o, "pct").value_or(0), {}};
    return {};
  }
  if (const double* d = std::get_if<double>(&value))
    return std::isfinite(*d) ? TextUnderlineOffset{Kind::fixed, *d, 0, {}} : TextUnderlineOffset{};
  return {};
}

std::optional<double> TextUnderlineOffset::points(double s, const CalcResolver& resolve) const {
  switch (kind) {
    case Kind::fixed: return px + s * pct / 100;
    case Kind::calc: return resolve ? resolve(calc, s) : std::nullopt;
    case Kind::automatic: return std::nullopt;
  }
  return std::nullopt;
}

bool RunDecoration::is_empty() const {
  return own.style == TextDecorationStyle::solid && !own.color &&
         own.thickness.kind == TextDecorationThickness::Kind::automatic && own.font_size == 0 &&
         own.box_id == 0 && underline_offset.kind == TextUnderlineOffset::Kind::automatic &&
         !underline && !strike;
}

void RunDecoration::inherit(std::string_view lines, const DecorationStroke& stroke) {
  if (lines.find("underline") != std::string_view::npos && !underline) underline = stroke;
  if (lines.find("line-through") != std::string_view::npos && !strike) strike = stroke;
}

DecorationExtents decoration_extents(double S, std::string_view decoration, bool link,
                                     const RunDecoration& d, const CalcResolver& resolve) {
  DecorationExtents out;
  auto thickness = [&](const DecorationStroke& stroke) {
    const double f = stroke.font_size > 0 ? stroke.font_size : S;
    return stroke.thickness.points(f, f / 16).value_or(0);
  };
  const DecorationStroke* under = nullptr;
  if (decoration.find("underline") != std::string_view::npos || (link && decoration.empty()))
    under = &d.own;
  else if (d.underline)
    under = &*d.underline;
  if (under != nullptr) {
    const double g = thickness(*under);
    if (g > 0) {
      const double m = half_extent(under->style, g);
      double r = std::max(g, 1.0);
      if (d.underline_offset.kind == TextUnderlineOffset::Kind::fixed)
        r = d.underline_offset.px + S * d.underline_offset.pct / 100;
      else if (d.underline_offset.kind == TextUnderlineOffset::Kind::calc)
        r = d.underline_offset.points(S, resolve).value_or(std::max(g, 1.0));
      if (r < 0)
        out = {std::max(0.0, m - r), 0};
      else
        out = {0, std::max(0.0, m + g + r)};
    }
  }
  const DecorationStroke* strike = nullptr;
  if (decoration.find("line-through") != std::string_view::npos)
    strike = &d.own;
  else if (d.strike)
    strike = &*d.strike;
  if (strike != nullptr) {
    const double o = thickness(*strike);
    if (o > 0) {
      const double h = half_extent(strike->style, o);
      out.above = std::max(out.above, h + S * 0.5);
      out.below = std::max(out.below, h);
    }
  }
  return out;
}

}  // namespace platform::text
