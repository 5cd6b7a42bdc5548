#pragma once
// The motion engine's readers for the style parser: transition and animation
// lists read by the motion syntaxes and stored as the style's values.

#include "kernel/style/readers.h"
#include "motion/animation_text.h"
#include "motion/transition_text.h"

namespace motion::style {

class TransitionListStyleValue final : public kernel::style::TransitionListValue {
 public:
  explicit TransitionListStyleValue(TransitionList list) : list(std::move(list)) {}
  TransitionList list;
};

class AnimationListStyleValue final : public kernel::style::AnimationListValue {
 public:
  explicit AnimationListStyleValue(AnimationList list) : list(std::move(list)) {}
  AnimationList list;
};

// Installs the transition and animation list readers and the animation check
// for the process; true when every one was installed by this call.
bool install_motion_style_readers();

}  // namespace motion::style
