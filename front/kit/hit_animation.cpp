#include "front/kit/hit_animation.h"

#include <algorithm>

namespace front::kit {

void HitAnimationWatch::combine(const HitAnimationWatch& other) {
  if (kind == Kind::active) return;
  if (kind == Kind::idle) {
    *this = other;
    return;
  }
  if (other.kind == Kind::active) {
    *this = other;
  } else if (other.kind == Kind::wake) {
    after = std::min(after, other.after);
  }
}

namespace hit_animation {

bool affects_hit_testing(const LayerAnimation& a) {
  if (a.isGroup) return std::any_of(a.group.begin(), a.group.end(), affects_hit_testing);
  if (!a.keyPath) return false;
  const std::string& k = *a.keyPath;
  for (const char* prefix : {"transform", "position", "bounds"})
    if (k.starts_with(prefix)) return true;
  for (const char* name : {"path", "r", "lineWidth", "lineDashPhase", "hidden"})
    if (k == name) return true;
  return false;
}

double effective_speed(const std::vector<double>& speeds) {
  double s = 1;
  for (double f : speeds) {
    if (f == 0) return 0;
    s *= f;
  }
  return s;
}

namespace {
bool repeats_forever(const LayerAnimation& a) { return std::isinf(a.repeatCount) || std::isinf(a.repeatDuration); }
}  // namespace

std::optional<double> end_time(const LayerAnimation& a) {
  if (repeats_forever(a)) return std::numeric_limits<double>::infinity();
  if (a.beginTime == 0) return std::nullopt;
  double simple = a.duration > 0 ? a.duration : 0.25;
  double count = a.repeatCount > 0 ? a.repeatCount : 1;
  double active = a.repeatDuration > 0 ? a.repeatDuration : simple * count;
  if (a.autoreverses) active *= 2;
  return a.beginTime + active / std::fabs(a.speed);
}

HitAnimationWatch state(const LayerAnimation& a, double t, double s) {
  if (!(s > 0) || a.speed == 0) return HitAnimationWatch::idle();
  auto waiting = [&] {
    double wait = (a.beginTime - t) / s;
    return wait <= 0.016 ? HitAnimationWatch::active() : HitAnimationWatch::wake(wait);
  };
  if (!repeats_forever(a)) {
    if (a.beginTime == 0) return a.removedOnCompletion ? HitAnimationWatch::active() : HitAnimationWatch::idle();
    if (t >= a.beginTime) {
      auto end = end_time(a);
      return end && t < *end + 0.05 ? HitAnimationWatch::active() : HitAnimationWatch::idle();
    }
    return waiting();
  }
  if (a.beginTime == 0 || t >= a.beginTime) return HitAnimationWatch::active();
  return waiting();
}

HitAnimationWatch watch(const std::vector<LayerAnimation>& animations, double t, double s) {
  if (!(s > 0) || animations.empty()) return HitAnimationWatch::idle();
  HitAnimationWatch result;
  for (const auto& a : animations) {
    if (!affects_hit_testing(a)) continue;
    result.combine(state(a, t, s));
  }
  return result;
}

bool in_effect(const LayerAnimation& a, double t, double layer_speed) {
  if (!affects_hit_testing(a)) return false;
  using Fill = LayerAnimation::Fill;
  bool forwards = a.fill == Fill::forwards || a.fill == Fill::both;
  bool backwards = a.fill == Fill::backwards || a.fill == Fill::both;
  if (a.speed == 0) return true;
  if (a.beginTime == 0 && (repeats_forever(a) || a.removedOnCompletion || layer_speed == 0)) return true;
  if (t < a.beginTime && backwards) return true;
  auto end = end_time(a);
  if (t >= a.beginTime && end && t < *end) return true;
  bool ended = (end && t >= *end) || a.beginTime == 0;
  return ended && forwards;
}

}  // namespace hit_animation
}  // namespace front::kit
