#pragma once
// Easings and springs written as text (keywords, steps(), cubic-bezier(),
// linear(), -loram-spring()), their checks, springs run as sampled curves,
// and the start displacement of a spring.

#include <cstdint>
#include <expected>
#include <string_view>
#include <variant>

#include "motion/easing.h"
#include "motion/property.h"
#include "motion/sample.h"
#include "motion/syntax.h"

namespace motion {

using Timing = std::variant<Easing, Spring>;

std::expected<Timing, MotionParseError> parse_easing(std::string_view text);
bool is_easing_token(std::string_view text);

enum class EasingError : std::uint8_t {
  NonFinite, ControlPointOutOfRange, ZeroSteps, JumpNoneNeedsTwoSteps, TooFewStops, StopsNotSorted,
  StopOutOfRange, TooManyStops,
};
inline constexpr std::size_t kMaxLinearStops = 64;
std::optional<EasingError> check_easing(const Easing& easing);

struct SpringError {
  enum class Kind : std::uint8_t { NonFinite, NonPositiveStiffness, NegativeDamping, NonPositiveMass, OutOfRange };
  Kind kind;
  const char* parameter = "";  // NonFinite: "stiffness", "damping" or "mass"
  friend bool operator==(const SpringError& a, const SpringError& b) {
    return a.kind == b.kind && std::string_view(a.parameter) == b.parameter;
  }
};
std::optional<SpringError> check_spring(const Spring& spring);

struct TimedMotion {
  Timing timing;
  double duration = 0;
  double delay = 0;
};
// The timing a transition of `property` runs with: springs stay springs only
// for the properties that keep them; others run the spring as a curve.
TimedMotion resolve_spring_timing(const TimedMotion& timing, AnimatedProperty property);

// a - b, through Oklab when the colour flags differ.
MotionValue motion_value_delta(const MotionValue& a, const MotionValue& b);

}  // namespace motion
