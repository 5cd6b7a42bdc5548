#pragma once
// The one constructor of transition motions: a timing (easing or spring with
// duration and delay) and the values involved become a motion record, with a
// spring's settle duration worked out from its actual throw.

#include <optional>
#include <utility>

#include "motion/sample.h"
#include "motion/transition_text.h"

namespace motion {

struct NodeSize {
  double width = 0, height = 0;
};

Motion build_transition_motion(const TransitionSpec& timing, AnimatedProperty property, const MotionValue& from,
                               const MotionValue& to, const MotionValue& velocity, const MotionValue& current,
                               std::optional<NodeSize> size, double start, double time_scale);

}  // namespace motion
