#pragma once
// The properties the motion engine animates, with their descriptor rows: the
// one table every classification of a property derives from.

#include <array>
#include <cstdint>
#include <string_view>

namespace motion {

enum class AnimatedProperty : std::uint8_t {
  Translate, Scale, Rotate, Opacity, Height, StrokeDashoffset, R, Color, BackgroundColor, Fill, Stroke,
  Cx, Cy, X, Y, Rx, Ry, BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor, TintColor,
  BoxShadow, ShadowColor, FontWeight, FontStretch, FontVariationSettings, Visibility, Layout, D, Filter,
  ClipPath, Transform,
};
inline constexpr std::size_t kAnimatedPropertyCount = 33;

struct PropertyDescriptor {
  std::string_view name;  // what diagnostics print
  std::string_view text;  // the style name
  std::uint8_t channels;
  std::uint8_t code;
  bool transition;
  bool keyframes;
  bool list;
  bool colour;
  bool spring_kept;
};

// clang-format off
inline constexpr std::array<PropertyDescriptor, kAnimatedPropertyCount> kPropertyTable = {{
    {"Translate", "translate", 4, 0, true, true, false, false, true},
    {"Scale", "scale", 2, 1, true, true, false, false, true},
    {"Rotate", "rotate", 4, 2, true, true, false, false, true},
    {"Opacity", "opacity", 1, 3, true, true, false, false, true},
    {"Height", "height", 1, 4, true, false, false, false, true},
    {"StrokeDashoffset", "stroke-dashoffset", 1, 5, true, true, false, false, false},
    {"R", "r", 1, 6, true, true, false, false, false},
    {"Color", "color", 4, 7, true, true, false, true, false},
    {"BackgroundColor", "background-color", 4, 8, true, true, false, true, false},
    {"Fill", "fill", 4, 9, true, true, false, true, false},
    {"Stroke", "stroke", 4, 10, true, true, false, true, false},
    {"Cx", "cx", 1, 11, true, true, false, false, false},
    {"Cy", "cy", 1, 12, true, true, false, false, false},
    {"X", "x", 1, 13, true, true, false, false, false},
    {"Y", "y", 1, 14, true, true, false, false, false},
    {"Rx", "rx", 1, 15, true, true, false, false, false},
    {"Ry", "ry", 1, 16, true, true, false, false, false},
    {"BorderTopColor", "border-top-color", 4, 17, true, true, false, true, false},
    {"BorderRightColor", "border-right-color", 4, 18, true, true, false, true, false},
    {"BorderBottomColor", "border-bottom-color", 4, 19, true, true, false, true, false},
    {"BorderLeftColor", "border-left-color", 4, 20, true, true, false, true, false},
    {"TintColor", "-loram-tint-color", 4, 21, true, true, false, true, false},
    {"BoxShadow", "box-shadow", 3, 22, true, true, false, false, false},
    {"ShadowColor", "box-shadow-color", 4, 23, false, false, false, true, false},
    {"FontWeight", "font-weight", 1, 24, true, true, false, false, false},
    {"FontStretch", "font-stretch", 1, 25, true, true, false, false, false},
    {"FontVariationSettings", "font-variation-settings", 3, 26, true, true, false, false, false},
    {"Visibility", "visibility", 1, 27, true, true, false, false, false},
    {"Layout", "layout", 4, 28, false, false, false, false, true},
    {"D", "d", 1, 29, true, false, true, false, false},
    {"Filter", "filter", 1, 30, true, false, true, false, false},
    {"ClipPath", "clip-path", 1, 31, true, true, true, false, false},
    {"Transform", "transform", 1, 32, true, true, true, false, false},
}};
// clang-format on

// Every row sits at its own code.
inline constexpr bool rows_in_code_order() {
  for (std::size_t i = 0; i < kPropertyTable.size(); ++i)
    if (kPropertyTable[i].code != i) return false;
  return true;
}
static_assert(rows_in_code_order());

constexpr const PropertyDescriptor& descriptor(AnimatedProperty p) {
  return kPropertyTable[static_cast<std::size_t>(p)];
}

}  // namespace motion
