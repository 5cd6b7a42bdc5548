#pragma once
// Motion values in the forms the host's writers need: easings and clip
// lengths as CSS text, finiteness of lists, the properties animations touch,
// current list values, a node's animation pose, and press-feedback blends.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "motion/engine.h"

namespace motion {

std::string easing_css_text(const Easing& easing);
std::string shape_radius_text(const ClipRadius& radius);
std::string length_list_text(const std::vector<ClipLength>& lengths);
bool transition_list_is_finite(const TransitionList& list);
bool animation_list_is_finite(const AnimationList& list);
std::vector<AnimatedProperty> animated_properties_of(const AnimationList& list);
std::optional<FilterList> current_filter_list(const MotionEngine& e, NodeKey node);
std::optional<std::pair<std::shared_ptr<const ClipValue>, std::shared_ptr<const ClipValue>>> clip_track_ends(
    const MotionEngine& e, NodeKey node);
bool rotations_share_axis(const MotionValue& a, const MotionValue& b);
std::array<double, 4> color_to_linear_rgb(const MotionValue& colour);
bool transform_list_is_degenerate(const TransformList& list);

struct AnimationPose {
  double translate_x = 0, translate_y = 0, scale_x = 1, scale_y = 1, opacity = 1, rotation = 0;
};
AnimationPose animation_pose(const AnimationList& specs, double t, double width, double height);

struct PressBlend {
  Motion motion;
  bool has_clock = false;
  double unit = 1;  // 1000000: the clock counts whole microseconds
  double duration = 0, delay = 0, rate = 1;
  double origin = 0, active_start = 0, end = 0;  // host milliseconds
};
struct BlendSample {
  MotionValue value, velocity;
  bool finished = false;
  double progress = 0;
};
BlendSample sample_press_blend(const PressBlend& blend, double x);

}  // namespace motion
