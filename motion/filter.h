#pragma once
// Filter lists as the motion engine animates them: one record for every kind,
// identities for missing functions, and clamped interpolation.

#include <cstdint>
#include <vector>

#include "motion/color.h"

namespace motion {

enum class FilterKind : std::uint8_t {
  Blur, Brightness, Contrast, DropShadow, Grayscale, HueRotate, Invert, Opacity, Saturate, Sepia,
};

struct FilterItem {
  double amount = 0;
  double y = 0;
  double blur = 0;
  double current_color = 0;
  MotionColor light;
  MotionColor dark;
  FilterKind kind = FilterKind::Blur;
};

FilterItem filter_identity(FilterKind kind);
std::vector<FilterItem> lerp_filter_lists(const std::vector<FilterItem>& from, const std::vector<FilterItem>& to,
                                          double t);

}  // namespace motion
