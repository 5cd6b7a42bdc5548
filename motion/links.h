#pragma once
// The write-once link cells through which the style parser reaches the
// animation and transition syntaxes. Until a cell is filled at start-up,
// every value of its properties is refused with the cell's message.

#include <expected>
#include <string_view>

#include "motion/animation_text.h"
#include "motion/keyframe_sample.h"
#include "motion/keyframes_text.h"
#include "motion/transition_text.h"

namespace motion {

struct AnimationLinks {
  std::expected<AnimationList, MotionParseError> (*parse_animation_list)(std::string_view);
  std::expected<KeyframeList, MotionParseError> (*parse_keyframes)(std::string_view);
  std::optional<ListCheckError> (*check_animation_list)(const AnimationList&);
  std::optional<ListCheckError> (*check_exit_animations)(const AnimationList&);
};
struct TransitionLinks {
  std::expected<TransitionList, MotionParseError> (*parse_transition_list)(std::string_view);
  std::optional<TransitionValueError> (*check_transition_list)(const TransitionList&);
};

inline constexpr const char* kAnimationsUnlinked = "CSS animations are not linked into this artifact (KDR 1047 D6)";
inline constexpr const char* kTransitionsUnlinked = "CSS transitions are not linked into this artifact (KDR 1047 D6)";

// Fill the cells once; later registrations change nothing (false).
bool register_animation_links();
bool register_transition_links();

std::expected<AnimationList, MotionParseError> parse_animation_value(std::string_view text);
std::expected<TransitionList, MotionParseError> parse_transition_value(std::string_view text);
std::expected<KeyframeList, MotionParseError> parse_keyframes_value(std::string_view text);

}  // namespace motion
