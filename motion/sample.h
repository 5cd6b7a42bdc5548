#pragma once
// Sampling running motions: the value, velocity and end of a transition or
// spring at a given time, and the value arithmetic motions share (blends,
// rotations by quaternion slerp, springs per channel, clamps).

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "motion/easing.h"
#include "motion/property.h"

namespace motion {

struct MotionValue {
  std::array<double, 4> ch{};
  std::uint8_t flag = 0;  // colours: 0 premultiplied sRGB, 1 premultiplied Oklab
  friend bool operator==(const MotionValue&, const MotionValue&) = default;
};

struct Running {};
struct Frozen {
  double at = 0;
};
using MotionClock = std::variant<std::monostate, Running, Frozen>;

struct EasedTiming {
  Easing easing;
  double duration = 0;
};
struct SpringTiming {
  Spring spring;
  double settle = 0;
  MotionValue start_velocity;
};

inline constexpr std::uint8_t kNoClamp = 255;

struct Motion {
  MotionClock clock = Running{};
  MotionValue from, to;
  std::variant<EasedTiming, SpringTiming> timing;
  double clamp_low = 0, clamp_high = 0;
  std::uint8_t clamp = kNoClamp;  // 0 none, 1 channel 0, 2 channel 1
  double start = 0;
  AnimatedProperty property = AnimatedProperty::Opacity;
  MotionValue current;     // the value on screen when the motion started
  double time_scale = 1;   // below 1 when a running transition was reversed early
  MotionValue reversing_start;  // a later change back to this value reverses the motion
};

struct MotionSample {
  MotionValue value;
  MotionValue velocity;
  bool finished = false;
};

MotionSample sample_motion(const Motion& motion, double now);
// The same value and end as sample_motion, without working out the velocity
// of an eased motion (the frame advance shows values only).
MotionSample sample_motion_value(const Motion& motion, double now);
MotionValue blend_values(const Motion& motion, double progress);
double rotation_distance(const MotionValue& a, const MotionValue& b);
MotionValue slerp_rotation(const MotionValue& a, const MotionValue& b, double progress);
MotionSample spring_step(const Motion& motion, double elapsed);
MotionSample eased_step(const Motion& motion, double progress, double elapsed, double duration, double scale);

}  // namespace motion
