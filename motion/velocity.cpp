#include "motion/velocity.h"

#include <cmath>

namespace motion {

void push_velocity_sample(VelocityTracker& tr, const MotionValue& value, double time) {
  if (!std::isfinite(time)) return;
  for (double c : value.ch)
    if (!std::isfinite(c)) return;
  auto& s = tr.samples;
  if (!s.empty()) {
    if (time < s.back().time) return;
    if (time == s.back().time) {
      s.back().value = value;
      return;
    }
  }
  if (s.size() == kMaxVelocitySamples) s.erase(s.begin());
  s.push_back({time, value});
}

MotionValue estimate_velocity(const std::vector<VelocitySample>& samples, double t) {
  std::vector<const VelocitySample*> window;
  bool started = false;
  for (const auto& s : samples) {
    const double age = t - s.time;
    if (std::isnan(age)) continue;
    if (!started && age <= 0.1) started = true;
    if (started && age <= 0.1) window.push_back(&s);
  }
  if (window.size() < 2) return {};
  double sw = 0, st = 0, s0 = 0, s1 = 0;
  for (const auto* s : window) {
    const double w = 1 - (t - s->time) / 0.1;
    sw += w;
    st += w * s->time;
    s0 += w * s->value.ch[0];
    s1 += w * s->value.ch[1];
  }
  const double T = st / sw, C0 = s0 / sw, C1 = s1 / sw;
  double D = 0, N0 = 0, N1 = 0;
  for (const auto* s : window) {
    const double w = 1 - (t - s->time) / 0.1;
    const double dt = s->time - T;
    D += w * dt * dt;
    N0 += w * dt * (s->value.ch[0] - C0);
    N1 += w * dt * (s->value.ch[1] - C1);
  }
  if (!(D > 0)) return {};
  return MotionValue{{N0 / D, N1 / D, 0, 0}, 0};
}

}  // namespace motion
