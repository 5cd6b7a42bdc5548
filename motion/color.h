#pragma once
// The colours the motion engine animates: premultiplied, in gamma-encoded
// sRGB or in Oklab, mixed in one space (a mixed pair moves into Oklab).

#include <cstdint>

namespace motion {

struct MotionColor {
  double c0 = 0, c1 = 0, c2 = 0;  // premultiplied r, g, b (sRGB) or L, a, b (Oklab)
  double alpha = 0;
  bool oklab = false;
};

MotionColor color_to_oklab(const MotionColor& c);
MotionColor lerp_color(const MotionColor& a, const MotionColor& b, double t);
// Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
std::uint32_t color_to_rgba8(const MotionColor& c);

}  // namespace motion
