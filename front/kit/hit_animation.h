#pragma once
// Whether animations move content under a resting pointer: which layer
// animations affect hit testing, and the watch a layer's animations give at
// its local time (running now, starting after a wait, or none).

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace front::kit {

struct LayerAnimation {
  std::optional<std::string> keyPath;  // a property animation's key path
  std::vector<LayerAnimation> group;   // the animations of a group
  bool isGroup = false;
  double beginTime = 0;
  double duration = 0;
  double repeatCount = 0;
  double repeatDuration = 0;
  bool autoreverses = false;
  double speed = 1;
  bool removedOnCompletion = true;
  enum class Fill : std::uint8_t { removed, forwards, backwards, both } fill = Fill::removed;
};

struct HitAnimationWatch {
  enum class Kind : std::uint8_t { wake, idle, active } kind = Kind::idle;
  double after = 0;  // wake: seconds until an animation starts
  bool operator==(const HitAnimationWatch&) const = default;
  static HitAnimationWatch idle() { return {}; }
  static HitAnimationWatch active() { return {Kind::active, 0}; }
  static HitAnimationWatch wake(double after) { return {Kind::wake, after}; }
  // Combines `other` into this one.
  void combine(const HitAnimationWatch& other);
};

namespace hit_animation {
bool affects_hit_testing(const LayerAnimation& a);
// The product of the speeds from the layer up, 0 as soon as one is 0.
double effective_speed(const std::vector<double>& speeds_from_layer_up);
std::optional<double> end_time(const LayerAnimation& a);
// Running now, a wake after a wait, or neither.
HitAnimationWatch state(const LayerAnimation& a, double t, double effective_speed);
HitAnimationWatch watch(const std::vector<LayerAnimation>& animations, double local_time, double effective_speed);
bool in_effect(const LayerAnimation& a, double t, double layer_speed);
}  // namespace hit_animation

}  // namespace front::kit
