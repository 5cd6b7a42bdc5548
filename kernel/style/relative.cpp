#include "kernel/style/relative.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/style/numbers.h"
#include "kernel/style/text_style.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

constexpr double kLimit = 33554432.0;

// The number before a unit: not empty, read as a px number, finite as a
// 32-bit float.
std::optional<float> number_before(std::string_view t, std::size_t unit_len) {
  if (t.size() <= unit_len) return std::nullopt;
  std::string with_px(t.substr(0, t.size() - unit_len));
  with_px += "px";
  auto v = parse_px_number(with_px);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::string_view trim_ascii(std::string_view s) {
  return trim_blanks(s);
}

bool never_negative(PropertyId p) {
  return property_has(p, kFlag_nonneg) || property_has(p, kFlag_nonneglen);
}

}  // namespace

std::optional<StyleLength> parse_relative_unit_length(std::string_view text) {
  std::string lower(trim_ascii(text));
  for (auto& c : lower)
    c = ascii_lower(c);
  for (std::uint8_t code = 0; code < 16; ++code) {
    std::string_view unit = calc_unit_name(static_cast<CalcUnit>(code));
    if (!std::string_view(lower).ends_with(unit)) continue;
    auto v = number_before(lower, unit.size());
    if (!v) continue;
    StyleLength l;
    l.tag = LengthTag::Relative;
    l.b0 = code;
    l.value = *v;
    return l;
  }
  return std::nullopt;
}

std::optional<RelativeLength> parse_relative_length(std::string_view text) {
  if (auto s = parse_text_style_keyword(text))
    return RelativeLength{RelativeLength::TextStyle, *s, 1};
  if (auto c = parse_capped_text_style(text))
    return RelativeLength{RelativeLength::CappedStyle, c->style, c->cap};
  if (auto m = parse_named_metric(text)) {
    if (m->hairline) return RelativeLength{RelativeLength::Hairline, 0, 1};
    return RelativeLength{RelativeLength::Metric, m->index, 1};
  }
  std::string_view t = trim_ascii(text);
  if (auto l = parse_relative_unit_length(t))
    return RelativeLength{RelativeLength::Viewport, l->b0, l->value};
  if (t.size() > 3 && ieq(t.substr(t.size() - 3), "rem")) {
    if (auto v = number_before(t, 3)) return RelativeLength{RelativeLength::Rem, 0, *v};
  } else if (t.size() > 2 && ieq(t.substr(t.size() - 2), "em")) {
    if (auto v = number_before(t, 2)) return RelativeLength{RelativeLength::Em, 0, *v};
  }
  return std::nullopt;
}

std::optional<float> parse_cell_length(std::string_view text) {
  std::string_view t = trim_ascii(text);
  if (t.size() < 2) return std::nullopt;
  std::string_view unit = t.substr(t.size() - 2);
  float factor = ieq(unit, "ch") ? 8.0f : ieq(unit, "lh") ? 16.0f : 0.0f;
  if (factor == 0) return std::nullopt;
  auto v = number_before(t, 2);
  if (!v) return std::nullopt;
  return *v * factor;
}

float relative_unit_factor(RelativeLength::Kind kind, std::uint8_t payload, const ResolveEnv& env,
                           const RelativeContext& cx) {
  switch (kind) {
    case RelativeLength::Rem:
      return cx.root_size;
    case RelativeLength::Em:
      return cx.font_size;
    case RelativeLength::Hairline:
      return cx.hairline;
    case RelativeLength::Viewport:
      return static_cast<float>(relative_unit_base(static_cast<CalcUnit>(payload), env)) / 100.0f;
    case RelativeLength::TextStyle:
    case RelativeLength::CappedStyle:
      if (payload > 10) return cx.root_size;
      return interpolate_text_size(kTextStyles[payload].size_ladder, cx.root_size);
    case RelativeLength::Metric:
      if (payload > 7) return 0;
      return interpolate_text_size(kNamedMetrics[payload].ladder, cx.root_size);
  }
  return 0;
}

float resolve_declared_length(const DeclaredValue& d, PropertyId p, const ResolveEnv& env,
                              const RelativeContext& cx) {
  auto finish = [&](double v) {
    if (std::isnan(v)) return 0.0f;
    float f = static_cast<float>(std::clamp(v, -kLimit, kLimit));
    if (f == 0) f = 0;
    return f;
  };
  if (d.tag == DeclaredValue::Relative) {
    const RelativeLength& r = d.relative;
    if (r.kind == RelativeLength::Viewport) {
      double base = relative_unit_base(static_cast<CalcUnit>(r.payload), env);
      if (p == prop::line_height) return r.value * static_cast<float>(base) / 100.0f;
      float f = finish(r.value * base / 100);
      return f < 0 ? 0.0f : f;
    }
    if (r.kind == RelativeLength::CappedStyle) {
      float style = relative_unit_factor(RelativeLength::TextStyle, r.payload, env, cx);
      if (std::isnan(style)) return r.value;
      if (std::isnan(r.value)) return style;
      return std::min(r.value, style);
    }
    return r.value * relative_unit_factor(r.kind, r.payload, env, cx);
  }
  if (d.tag == DeclaredValue::Calc && d.calc) {
    ResolveEnv local = env;
    local.root_font_size = cx.root_size;
    std::optional<double> v;
    if (const auto* tree = std::get_if<CalcNode>(&d.calc->value))
      v = eval_calc_px(*tree, local, std::nullopt);
    if (!v) {
      auto sub = substitute_style_vars(d.calc, local);
      if (!sub) return 0;
      v = resolve_length_with_base(*sub, local, std::nullopt);
    }
    if (!v || std::isnan(*v)) return 0;
    float f = finish(*v);
    if (never_negative(p) && f < 0) f = 0;
    return f;
  }
  return 0;
}

}  // namespace kernel::style
