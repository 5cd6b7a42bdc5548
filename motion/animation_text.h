#pragma once
// The `animation` property's text (the shorthand list, or the eight
// longhands composed with U+001F) read into animation records, and the
// records' checks.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "motion/easing.h"
#include "motion/keyframes.h"
#include "motion/syntax.h"

namespace motion {

enum class AnimationDirection : std::uint8_t { Normal, Reverse, Alternate, AlternateReverse };
enum class FillMode : std::uint8_t { None, Forwards, Backwards, Both };

struct AnimationSpec {
  std::string name;
  double duration = 0;
  Easing easing = Easing::named(EasingKind::Ease);
  double delay = 0;
  double iteration_count = 1;
  AnimationDirection direction = AnimationDirection::Normal;
  FillMode fill_mode = FillMode::None;
  bool paused = false;
  std::shared_ptr<const KeyframeList> keyframes = empty_keyframe_list();
};

using AnimationList = std::vector<AnimationSpec>;
inline constexpr std::size_t kMaxAnimations = 8;
inline constexpr char kComposedSeparator = '\x1f';

std::expected<AnimationList, MotionParseError> parse_animation_list(std::string_view text);
std::optional<MotionParseError> apply_animation_longhand(AnimationSpec& record, std::string_view longhand,
                                                         std::string_view value);
std::optional<MotionParseError> check_animation_record(const AnimationSpec& record);
std::string keyframes_name_from_text(std::string_view text);
bool is_keyframes_ident(std::string_view text);

// Token classes shared with the transition syntax.
std::optional<double> read_time(std::string_view token);
bool looks_like_time(std::string_view token);
// The easing longhand rule: an easing, refusing springs.
std::expected<Easing, MotionParseError> read_easing_longhand(std::string_view text);

}  // namespace motion

namespace motion {

// The list written as one `animation` shorthand line that reads back into the
// same records ("none" for the empty list).
std::string animation_list_text(const AnimationList& list);

}  // namespace motion
