#include "kernel/svg/gradient.h"

#include <algorithm>
#include <cmath>

#include "base/ascii.h"
#include "base/white_space.h"
#include "num/decimal.h"

namespace kernel::svg {
namespace {

std::optional<double> whole_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto n = num::parse_f64(text);
  if (!n) return std::nullopt;
  return *n;
}

float resolve(std::optional<std::string_view> text, float base, float fallback) {
  if (!text) return fallback;
  auto v = svg_length_or_percent(*text);
  if (!v) return fallback;
  return static_cast<float>(v->percent ? v->value / 100 * base : v->value);
}

}  // namespace

std::optional<LengthOrPercent> svg_length_or_percent(std::string_view text) {
  text = base::trim_white_space(text);
  if (text.ends_with('%')) {
    auto n = whole_number(text.substr(0, text.size() - 1));
    if (!n) return std::nullopt;
    return LengthOrPercent{true, *n};
  }
  struct Unit {
    std::string_view name;
    double factor;
  };
  static constexpr Unit kUnits[] = {{"px", 1}, {"in", 96}, {"cm", 37.795277}, {"mm", 3.7795277}, {"pt", 1.3333334}, {"pc", 16}};
  if (text.size() > 2) {
    const std::string_view unit = text.substr(text.size() - 2);
    for (const Unit& u : kUnits)
      if (base::ascii_iequals(unit, u.name)) {
        auto n = whole_number(text.substr(0, text.size() - 2));
        if (!n) return std::nullopt;
        return LengthOrPercent{false, *n * u.factor};
      }
  }
  auto n = whole_number(text);
  if (!n) return std::nullopt;
  return LengthOrPercent{false, *n};
}

std::vector<float> normalise_stop_offsets(const std::vector<std::optional<std::string_view>>& offsets) {
  std::vector<float> out;
  float floor = 0;
  for (const auto& text : offsets) {
    double v = 0;
    if (text)
      if (auto r = svg_length_or_percent(*text)) v = r->percent ? r->value / 100 : r->value;
    if (std::isnan(v)) v = 0;
    float f = static_cast<float>(std::clamp(v, 0.0, 1.0));
    f = std::max(f, floor);
    out.push_back(f);
    floor = f;
  }
  return out;
}

SpreadMethod spread_method_of(std::optional<std::string_view> text) {
  if (text == "reflect") return SpreadMethod::Reflect;
  if (text == "repeat") return SpreadMethod::Repeat;
  return SpreadMethod::Pad;
}

bool gradient_user_space(std::optional<std::string_view> units) {
  return units == "userSpaceOnUse";
}

GradientBases user_space_bases(float w, float h) {
  return {w, h, static_cast<float>(std::sqrt((static_cast<double>(w) * w + static_cast<double>(h) * h) / 2))};
}

std::array<float, 4> linear_geometry(std::optional<std::string_view> x1, std::optional<std::string_view> y1,
                                     std::optional<std::string_view> x2, std::optional<std::string_view> y2,
                                     const GradientBases& b) {
  return {resolve(x1, b.width, 0), resolve(y1, b.height, 0), resolve(x2, b.width, b.width), resolve(y2, b.height, 0)};
}

std::array<float, 3> focal_geometry(std::optional<std::string_view> fx, std::optional<std::string_view> fy,
                                    std::optional<std::string_view> fr, float cx, float cy, const GradientBases& b) {
  return {fx ? resolve(fx, b.width, 0) : cx, fy ? resolve(fy, b.height, 0) : cy, resolve(fr, b.diagonal, 0)};
}

bool paints_as_last_stop(bool radial, const std::array<float, 6>& g, SpreadMethod spread) {
  if (spread != SpreadMethod::Pad) return false;
  if (!radial) return g[0] == g[2] && g[1] == g[3];
  return g[2] <= 0 && g[5] <= 0 && g[3] == g[0] && g[4] == g[1];
}

}  // namespace kernel::svg
