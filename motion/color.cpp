#include "motion/color.h"

#include <algorithm>
#include <cmath>

namespace motion {
namespace {

double linearise(double v) {
  const double x = std::fabs(v);
  const double r = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  return std::copysign(r, v);
}

double encode(double v) {
  const double x = std::fabs(v);
  const double r = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  return std::copysign(r, v);
}

std::uint32_t byte(double v) {
  const double r = std::round(v);  // halves away from zero
  return static_cast<std::uint32_t>(std::clamp(r, 0.0, 255.0));
}

}  // namespace

MotionColor color_to_oklab(const MotionColor& c) {
  if (c.oklab) return c;
  const double alpha = std::clamp(c.alpha, 0.0, 1.0);
  if (!(alpha > 0)) return {0, 0, 0, 0, true};
  const double r = linearise(c.c0 / alpha), g = linearise(c.c1 / alpha), b = linearise(c.c2 / alpha);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  return {L * alpha, A * alpha, B * alpha, alpha, true};
}

MotionColor lerp_color(const MotionColor& a_in, const MotionColor& b_in, double t) {
  MotionColor a = a_in, b = b_in;
  if (a.oklab != b.oklab) {
    a = color_to_oklab(a);
    b = color_to_oklab(b);
  }
  MotionColor out{a.c0 + t * (b.c0 - a.c0), a.c1 + t * (b.c1 - a.c1), a.c2 + t * (b.c2 - a.c2),
                  a.alpha + t * (b.alpha - a.alpha), a.oklab};
  out.alpha = std::clamp(out.alpha, 0.0, 1.0);
  if (!out.oklab) {
    out.c0 = std::clamp(out.c0, 0.0, out.alpha);
    out.c1 = std::clamp(out.c1, 0.0, out.alpha);
    out.c2 = std::clamp(out.c2, 0.0, out.alpha);
  }
  return out;
}

std::uint32_t color_to_rgba8(const MotionColor& c) {
  const double alpha = std::clamp(c.alpha, 0.0, 1.0);
  if (!(alpha > 0)) return 0;
  double r, g, b;
  if (!c.oklab) {
    r = c.c0 / alpha * 255;
    g = c.c1 / alpha * 255;
    b = c.c2 / alpha * 255;
  } else {
    // Inverse Oklab to linear sRGB, then the sRGB transfer function.
    const double L = c.c0 / alpha, A = c.c1 / alpha, B = c.c2 / alpha;
    const double l_ = L + 0.3963377774 * A + 0.2158037573 * B;
    const double m_ = L - 0.1055613458 * A - 0.0638541728 * B;
    const double s_ = L - 0.0894841775 * A - 1.2914855480 * B;
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    const double lr = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double lg = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double lb = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    r = std::clamp(encode(lr), 0.0, 1.0) * 255;
    g = std::clamp(encode(lg), 0.0, 1.0) * 255;
    b = std::clamp(encode(lb), 0.0, 1.0) * 255;
  }
  return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(alpha * 255) << 24);
}

}  // namespace motion
