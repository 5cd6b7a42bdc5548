#pragma once
// The time arithmetic of animations: phase, before flag and directed progress
// at a local time (the Web Animations timing model with iteration start 0,
// end delay 0 and playback rate 1).

#include <optional>

#include "motion/animation_text.h"

namespace motion {

struct TimingResult {
  bool before_flag = false;
  double progress = 0;  // directed progress within the current iteration
};

// None when the animation has no effect at local time `t`.
std::optional<TimingResult> animation_timing(const AnimationSpec& spec, double t);

}  // namespace motion
