#pragma once
// The typed refusals of the style bridge and the motion checks, and their
// debug texts. A style value refusal is the style kernel's own `StyleError`;
// the motion engine's kinds are carried here with the data they name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/debug_text.h"
#include "kernel/style/value.h"
#include "motion/engine.h"
#include "motion/property.h"
#include "motion/syntax.h"
#include "motion/timing_text.h"
#include "motion/transition_text.h"
#include "plan/value.h"

namespace runner {

std::string_view easing_error_name(motion::EasingError e);
std::string_view animatable_prop_name(motion::AnimatedProperty p);

// An animation definition the motion engine refuses.
struct MotionError {
  motion::MotionValueError kind = motion::MotionValueError::TooMany;
  motion::AnimatedProperty prop = motion::AnimatedProperty::Translate;  // Repeated, DarkWithoutLight
  std::string value;                                                    // NonFinite: what was not finite
  motion::EasingError easing = motion::EasingError::NonFinite;          // Easing
};

// A transition's refused timing is the motion engine's TransitionValueError.
using TimingError = motion::TransitionValueError;

// Refusals of the style bridge.
struct BridgeError {
  enum class Kind : std::uint8_t { UnknownProp, UnknownStyle, PropKind, Unset, Style, StyleKind, FontStack };
  Kind kind = Kind::UnknownProp;
  std::uint16_t number = 0;  // UnknownProp, UnknownStyle: the number; PropKind, Unset: the view property
  kernel::style::PropertyId style = 0;  // StyleKind
  plan::Value value;                    // PropKind, StyleKind
  kernel::style::StyleError style_error;
  std::uint32_t index = 0;   // FontStack
  std::uint64_t stacks = 0;  // FontStack
};

// The name of a view property (an attribute key), as the property table
// writes it.
std::string view_prop_name(std::uint16_t prop);
std::string style_prop_name(kernel::style::PropertyId style);

void write_debug(base::DebugWriter& w, motion::EasingError e);
void write_debug(base::DebugWriter& w, motion::AnimatedProperty p);
void write_debug(base::DebugWriter& w, const motion::SpringError& e);
void write_debug(base::DebugWriter& w, const TimingError& e);
void write_debug(base::DebugWriter& w, const MotionError& e);
void write_debug(base::DebugWriter& w, const motion::EngineError& e);
void write_debug(base::DebugWriter& w, const BridgeError& e);

// The debug text of any of the above.
template <typename T>
std::string debug_text_of(const T& error, bool pretty = false) {
  std::string out;
  base::DebugWriter w(out, pretty);
  write_debug(w, error);
  return out;
}

}  // namespace runner
