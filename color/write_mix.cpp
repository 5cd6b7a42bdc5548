// Colour text written back, and colour mixing.
#include <algorithm>
#include <cmath>

#include "color/color.h"
#include "num/js_number.h"

namespace color {

std::string serialize_color(const AbsoluteColor& c) {
  std::string out;
  auto component = [&](double v, bool missing, bool percent) {
    if (missing) {
      out += "none";
      return;
    }
    num::push_js_number(out, v);
    if (percent) out += '%';
  };
  const double values[3] = {c.c0, c.c1, c.c2};
  std::string_view name = color_space_info(c.space).name;
  bool percent = c.space == ColorSpace::Hsl || c.space == ColorSpace::Hwb;
  if (color_space_info(c.space).color_function) {
    out += "color(";
    out += name;
    out += ' ';
  } else {
    out += name;
    out += '(';
  }
  for (int i = 0; i < 3; ++i) {
    if (i) out += ' ';
    component(values[i], c.missing[i], percent && i > 0);
  }
  if (c.alpha < 1 || c.missing[3]) {
    out += " / ";
    component(c.alpha, c.missing[3], false);
  }
  out += ')';
  return out;
}

InterpolationColor color_in_interpolation_space(const AbsoluteColor& color, InterpolationSpace space) {
  const auto& info = interpolation_space_info(space);
  InterpolationColor out;
  out.alpha = color.alpha;
  if (color.space == info.color_space) {
    out.components = {color.c0, color.c1, color.c2};
    out.same_space = true;
    return out;
  }
  Rgb linear = convert_color(color);
  out.components = convert_from_linear_srgb(linear, space);
  if (space == InterpolationSpace::Hsl || space == InterpolationSpace::Hwb) {
    Rgb e = color.space == ColorSpace::Srgb ? Rgb{color.c0, color.c1, color.c2}
                                            : Rgb{srgb_encode(linear.r), srgb_encode(linear.g), srgb_encode(linear.b)};
    double mx = std::max({e.r, e.g, e.b}), mn = std::min({e.r, e.g, e.b});
    out.powerless = mx - mn < 1e-6;
  } else if (space == InterpolationSpace::Lch || space == InterpolationSpace::Oklch) {
    out.powerless = std::fabs(out.components[1]) < 1e-6;
  }
  return out;
}

std::optional<AbsoluteColor> mix_colors(const std::vector<MixEntry>& entries, InterpolationSpace space,
                                        HueInterpolation method) {
  if (entries.empty()) return std::nullopt;
  double given = 0;
  std::size_t unset = 0;
  for (const auto& e : entries) {
    for (bool m : e.color.missing)
      if (m) return std::nullopt;
    if (e.percentage) {
      double p = *e.percentage;
      if (!(p >= 0 && p <= 100)) return std::nullopt;
      given += p;
    } else {
      ++unset;
    }
  }
  double share = unset ? std::max(100 - given, 0.0) / static_cast<double>(unset) : 0;
  std::vector<double> weights;
  weights.reserve(entries.size());
  double total = 0;
  for (const auto& e : entries) {
    weights.push_back(e.percentage ? *e.percentage : share);
    total += weights.back();
  }
  double alpha_multiplier = 0;
  if (total > 0) {
    for (double& w : weights) w /= total;
    alpha_multiplier = std::min(total / 100, 1.0);
  }

  const auto& info = interpolation_space_info(space);
  const int hue = info.hue_index;
  InterpolationColor mix = color_in_interpolation_space(entries[0].color, space);
  double w = weights[0];
  for (std::size_t i = 1; i < entries.size(); ++i) {
    InterpolationColor next = color_in_interpolation_space(entries[i].color, space);
    double p = weights[i];
    w += p;
    double t = w > 0 ? p / w : 0.5;
    double a = mix.alpha, a2 = next.alpha;
    double new_alpha = a + t * (a2 - a);
    if (hue >= 0) {
      if (mix.powerless && !next.powerless)
        mix.components[hue] = next.components[hue];
      else if (next.powerless && !mix.powerless)
        next.components[hue] = mix.components[hue];
      double h1 = mix.components[hue], h2 = next.components[hue];
      double d = h2 - h1;
      if (!(mix.same_space && next.same_space) && std::fabs(std::fabs(d) - 180) <= 1e-6) d = d < 0 ? -180 : 180;
      switch (method) {
        case HueInterpolation::Shorter:
          if (d > 180) d -= 360;
          else if (d < -180) d += 360;
          break;
        case HueInterpolation::Longer:
          if (d > 0 && d < 180) d -= 360;
          else if (d > -180 && d <= 0) d += 360;
          break;
        case HueInterpolation::Increasing:
          if (d < 0) d += 360;
          break;
        case HueInterpolation::Decreasing:
          if (d > 0) d -= 360;
          break;
      }
      mix.components[hue] = reduce_hue(h1 + t * d);
    }
    for (int k = 0; k < 3; ++k) {
      if (k == hue) continue;
      double x = mix.components[k], x2 = next.components[k];
      double premultiplied = a * x + t * (a2 * x2 - a * x);
      mix.components[k] = new_alpha > 0 ? premultiplied / new_alpha : premultiplied;
    }
    mix.alpha = new_alpha;
    mix.powerless = mix.powerless && next.powerless;
    mix.same_space = mix.same_space && next.same_space;
  }

  AbsoluteColor out;
  std::array<double, 3> c = mix.components;
  if (space == InterpolationSpace::Hsl || space == InterpolationSpace::Hwb) {
    Rgb linear = interpolation_space_to_linear_srgb(c, space);
    c = {srgb_encode(linear.r), srgb_encode(linear.g), srgb_encode(linear.b)};
    out.space = ColorSpace::Srgb;
  } else {
    out.space = info.color_space;
    if (hue >= 0) c[hue] = reduce_hue(c[hue]);
  }
  for (double v : c)
    if (!std::isfinite(v)) return std::nullopt;
  out.c0 = c[0];
  out.c1 = c[1];
  out.c2 = c[2];
  double alpha = mix.alpha * alpha_multiplier;
  out.alpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha);
  if (!std::isfinite(out.alpha)) return std::nullopt;
  return out;
}

}  // namespace color
