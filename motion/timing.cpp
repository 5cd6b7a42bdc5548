#include "motion/timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace motion {

std::optional<TimingResult> animation_timing(const AnimationSpec& s, double t) {
  if (std::isnan(t)) return std::nullopt;
  const double inf = std::numeric_limits<double>::infinity();
  const double A = (s.iteration_count == 0 || s.duration == 0) ? 0 : s.duration * s.iteration_count;
  const double E = std::max(s.delay + A, 0.0);
  const double B1 = std::max(std::min(s.delay, E), 0.0);
  const double B2 = std::max(std::min(s.delay + A, E), 0.0);
  enum { Before, Active, After } phase;
  double active;
  if (t < B1) {
    if (s.fill_mode != FillMode::Backwards && s.fill_mode != FillMode::Both) return std::nullopt;
    phase = Before;
    active = std::max(t - s.delay, 0.0);
  } else if (t >= B2) {
    if (s.fill_mode != FillMode::Forwards && s.fill_mode != FillMode::Both) return std::nullopt;
    phase = After;
    active = std::max(std::min(t - s.delay, A), 0.0);
  } else {
    phase = Active;
    active = t - s.delay;
  }
  double P;
  if (s.duration == 0) P = phase == Before ? 0 : s.iteration_count;
  else P = active / s.duration;
  double simple = std::isinf(P) ? 0 : P - std::trunc(P);
  if (simple == 0 && phase != Before && active == A && s.iteration_count != 0) simple = 1;
  double iteration;
  if (std::isinf(s.iteration_count) && phase == After) iteration = inf;
  else iteration = std::floor(P) - (simple == 1 ? 1 : 0);
  bool forwards = true;
  const bool even = std::isinf(iteration) || std::fmod(iteration, 2.0) == 0;
  switch (s.direction) {
    case AnimationDirection::Normal: forwards = true; break;
    case AnimationDirection::Reverse: forwards = false; break;
    case AnimationDirection::Alternate: forwards = even; break;
    case AnimationDirection::AlternateReverse: forwards = !even; break;
  }
  TimingResult r;
  r.progress = forwards ? simple : 1 - simple;
  r.before_flag = (phase == Before && forwards) || (phase == After && !forwards);
  return r;
}

}  // namespace motion
