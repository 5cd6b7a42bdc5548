#pragma once
// Keyframes rules read from text into a keyframe list, with the value rules
// of each animatable property. Colours are read through a link that the
// style layer fills once at start-up.

#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "motion/keyframes.h"
#include "motion/syntax.h"

namespace motion {

// A colour as the keyframes hold it: the light value and, for a light-dark
// pair, the dark value.
struct KeyframeColour {
  MotionValue light;
  std::optional<MotionValue> dark;
};
using ColourReader = std::function<std::optional<KeyframeColour>(std::string_view text)>;
// Once per process; a second registration changes nothing (false).
bool register_colour_reader(ColourReader reader);

std::expected<KeyframeList, MotionParseError> parse_keyframes(std::string_view text);

struct Scale3 {
  double x = 1, y = 1, z = 1;
};
std::optional<Scale3> parse_scale_value(std::string_view text);
struct Rotation {
  double angle = 0;  // degrees
  double x = 0, y = 0, z = 1;
};
std::optional<Rotation> parse_rotate_value(std::string_view text);
std::optional<double> parse_angle(std::string_view text);

inline constexpr std::size_t kMaxFontAxes = 8;

}  // namespace motion
