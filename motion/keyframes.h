#pragma once
// Keyframe lists: keyframes at offsets 0 to 1, each with an optional easing
// and the values it gives to animated properties. A list never changes after
// it is read and is shared by every animation that runs it.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "motion/clip.h"
#include "motion/easing.h"
#include "motion/property.h"
#include "motion/sample.h"
#include "motion/transform.h"

namespace motion {

using ShapedValue = std::variant<TransformList, ClipValue>;

struct Keyframe {
  double offset = 0;
  std::optional<Easing> easing;
  std::vector<std::pair<AnimatedProperty, MotionValue>> values;
  std::vector<std::pair<AnimatedProperty, MotionValue>> alternate_values;
  std::vector<std::pair<AnimatedProperty, ShapedValue>> shapes;
};

struct KeyframeList {
  std::vector<Keyframe> frames;  // sorted by offset, ties in text order
};

inline constexpr std::size_t kMaxKeyframes = 32;

// The one empty list every freshly read animation holds.
const std::shared_ptr<const KeyframeList>& empty_keyframe_list();

}  // namespace motion
