#pragma once
// Sampling an animation's keyframes for one property: the property's
// keyframes extracted with implicit ends from the underlying value, then
// eased and blended at the directed progress. Also the clip-path and
// transform-list forms, the set of properties an animation touches, and the
// checks every keyframe and animation list passes.

#include <optional>
#include <vector>

#include "motion/animation_text.h"
#include "motion/keyframes.h"
#include "motion/syntax.h"
#include "motion/timing_text.h"

namespace motion {

template <typename Value>
struct PropertyKeyframe {
  const Easing* easing = nullptr;
  double offset = 0;
  Value value;
};

bool easings_equal(const Easing& a, const Easing& b);

std::vector<AnimatedProperty> animated_property_set(const KeyframeList& list);
std::vector<PropertyKeyframe<MotionValue>> property_keyframes(const KeyframeList& list, AnimatedProperty property,
                                                              const MotionValue& underlying, const MotionValue& base,
                                                              bool alternate, const Easing& animation_easing);
std::vector<PropertyKeyframe<const TransformList*>> list_keyframes(const KeyframeList& list,
                                                                   const TransformList& underlying,
                                                                   const Easing& animation_easing);
std::vector<PropertyKeyframe<const ClipValue*>> clip_keyframes(const KeyframeList& list, const ClipValue& underlying,
                                                               const Easing& animation_easing);

MotionValue sample_keyframes(const AnimationSpec& animation, bool before_flag, AnimatedProperty property,
                             const MotionValue& underlying, const MotionValue& base, bool alternate, double progress);
std::optional<TransformList> sample_transform_keyframes(const AnimationSpec& animation, const TransformList& underlying,
                                                        double local_time);
std::optional<ClipValue> sample_clip_keyframes(const AnimationSpec& animation, const ClipValue& underlying,
                                               double local_time);

struct ListCheckError {
  MotionValueError error;
  std::optional<AnimatedProperty> property;  // Repeated, DarkWithoutLight
  const char* what = "";                     // NonFinite
  std::optional<EasingError> easing;         // Easing
  std::optional<ClipError> clip;             // a clip value's own error
};
std::optional<ListCheckError> check_keyframe_list(const KeyframeList& list);
std::optional<ListCheckError> check_animation_list(const AnimationList& list);
std::optional<ListCheckError> check_exit_animations(const AnimationList& list);
bool keyframe_lists_equal(const KeyframeList& a, const KeyframeList& b);

inline constexpr std::size_t kMaxKeyframeValues = 40;  // values and shapes together stay below

}  // namespace motion
