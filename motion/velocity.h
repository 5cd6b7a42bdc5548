#pragma once
// Velocity from recent positions: a weighted least-squares slope over the
// last tenth of a second of at most 16 samples.

#include <vector>

#include "motion/sample.h"

namespace motion {

struct VelocitySample {
  double time = 0;
  MotionValue value;
};

struct VelocityTracker {
  std::vector<VelocitySample> samples;  // oldest first, at most kMaxVelocitySamples
};
inline constexpr std::size_t kMaxVelocitySamples = 16;

void push_velocity_sample(VelocityTracker& tracker, const MotionValue& value, double time);
MotionValue estimate_velocity(const std::vector<VelocitySample>& samples, double time);

}  // namespace motion
