// Gradient lists (`background_image`, `mask_image`) written back as CSS text
// for the style key and the style reports, with the style-text conventions:
// canonical output, shortest single-precision numbers, "none" for an empty
// list, and the `resolve_roles` flag for colours.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kernel/style/color.h"

namespace kernel::chrome {

struct GradientStop {
  style::Color color;
  float position = 0;
  std::uint8_t position_kind = 0;  // 0 percent, 1 px, other: no position
};

struct LinearGradient {
  bool corner = false;
  std::uint8_t horizontal = 0;  // 0 left, else right
  std::uint8_t vertical = 0;    // 0 top, else bottom
  float angle = 180;            // degrees, without the corner form
};
struct RadialGradient {
  std::uint32_t x_kind = 1;  // 0 px, 1 percent
  float x = 50;
  std::uint32_t y_kind = 1;  // bit 0: percent, else px
  float y = 50;
  std::uint32_t size_kind = 2;  // 0 px, 1 percent, 2 extent keyword
  float size = 3;               // size kind 2: the extent index (0 to 3)
  std::uint32_t size2_kind = 0;  // bit 0: percent, else px
  float size2 = 0;
  std::uint8_t circle = 0;
};
struct ConicGradient {
  std::uint32_t x_kind = 1;  // 1 percent, else px
  float x = 50;
  std::uint32_t y_kind = 1;  // bit 0: percent
  float y = 50;
  float from = 0;  // degrees
};

inline constexpr std::uint8_t kNoInterpolation = 255;
struct Gradient {
  std::vector<GradientStop> stops;
  std::variant<LinearGradient, RadialGradient, ConicGradient> shape;
  std::uint8_t space = kNoInterpolation;  // 0 to 14: colour space names
  std::uint8_t hue = 0;                   // 0 shorter, 1 longer, 2 increasing, 3 decreasing
  bool repeating = false;
};

std::string image_list_css(const std::vector<Gradient>& gradients, bool resolve_roles);

}  // namespace kernel::chrome
