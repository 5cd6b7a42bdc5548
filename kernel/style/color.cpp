#include "kernel/style/color.h"

#include <algorithm>
#include <cmath>

namespace kernel::style {

Color Color::linear_rgb(double r, double g, double b, double a) {
  auto fixed = [](double c) {
    if (std::isnan(c)) c = 0;
    c = std::clamp(c, -16.0, 15.999);
    return static_cast<std::int16_t>(std::round(c * 2048));
  };
  if (std::isnan(a)) a = 0;
  Color out;
  out.kind = ColorKind::LinearRgb;
  out.linear = {fixed(r), fixed(g), fixed(b)};
  out.alpha = static_cast<std::uint8_t>(std::round(std::clamp(a, 0.0, 1.0) * 255));
  return out;
}

bool operator==(const Color& a, const Color& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ColorKind::Rgba:
      return a.rgba == b.rgba;
    case ColorKind::LightDark:
      return a.rgba == b.rgba && a.dark == b.dark;
    case ColorKind::Role:
    case ColorKind::Named:
    case ColorKind::Wide:
    case ColorKind::Profiled:
      return a.index == b.index;
    case ColorKind::LinearRgb:
      return a.linear == b.linear && a.alpha == b.alpha;
    case ColorKind::None:
      return true;
  }
  return false;
}

}  // namespace kernel::style
