#pragma once
// The `transition` property's text read into transition records, and the
// check of one transition timing.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "motion/syntax.h"
#include "motion/timing_text.h"

namespace motion {

inline constexpr std::uint8_t kAllProperties = 33;
inline constexpr std::uint8_t kBorderColors = 35;
inline constexpr std::size_t kMaxTransitions = 8;

struct TransitionSpec {
  std::uint8_t property = kAllProperties;  // an AnimatedProperty code, 33 all, 35 the border colours
  double duration = 0;
  Timing timing = Easing::named(EasingKind::Ease);
  double delay = 0;
};
using TransitionList = std::vector<TransitionSpec>;

struct TransitionValueError {
  enum class Kind : std::uint8_t {
    TooMany, NonFinite, NegativeDuration, SpringDeclaresDuration, SpringNegativeDelay, Easing, Spring, Unlinked,
  };
  Kind kind;
  const char* what = "";  // NonFinite: "duration" or "delay"
  std::optional<EasingError> easing;
  std::optional<SpringError> spring;
};

std::expected<TransitionList, MotionParseError> parse_transition_list(std::string_view text);
std::optional<TransitionValueError> check_transition_timing(const Timing& timing, double duration, double delay);
std::optional<TransitionValueError> check_transition_list(const TransitionList& list);
// The property a transition may name, by its lower-case name.
std::optional<std::uint8_t> transition_property_code(std::string_view lower_name);

}  // namespace motion
