// Declared style admission: before a commit applies a node's new declared
// style, refuse the first value a property does not admit — non-finite
// numbers, auto, percentages or keywords where the property has no use for
// them, bad line heights, and transition and animation lists the motion
// engine refuses. The check never changes the style.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kernel/chrome/timeline_text.h"
#include "motion/keyframe_sample.h"
#include "motion/transition_text.h"
#include "kernel/style/computed.h"

namespace kernel::chrome {

struct StyleRefusal {
  enum Code : std::uint8_t {
    InvalidLineHeight = 0,
    NonFiniteStyle = 1,
    AutoNotAdmitted = 2,
    PercentNotAdmitted = 3,
    KeywordNotAdmitted = 4,
    TooManyTracks = 5,
    InvalidGridTrack = 6,
    InvalidGridSpan = 7,
    InvalidTransition = 8,
    InvalidAnimation = 9,
  };
  StyleRefusal() = default;
  StyleRefusal(Code c, style::PropertyId p) : code(c), property(p) {}
  Code code = NonFiniteStyle;
  style::PropertyId property = 0;
  // InvalidTransition, InvalidAnimation (and a list's non-finite number):
  // the motion engine's own error.
  std::optional<motion::TransitionValueError> transition_error;
  std::optional<motion::ListCheckError> animation_error;
  friend bool operator==(const StyleRefusal& a, const StyleRefusal& b) {
    return a.code == b.code && a.property == b.property;
  }
};

std::optional<StyleRefusal> check_declared_style(const style::StyleRecord& style);

// Grid line names refused in any letter case: auto, span, unset, revert,
// default, inherit, initial, revert-layer.
bool grid_line_name_admitted(std::string_view name);
// Each side: auto; a non-zero line number of magnitude at most 10000; a
// named line with an admitted name and a number of magnitude at most 10000;
// a span of 1 to 10000; a named span with an admitted name and a count of at
// most 10000.
bool grid_placement_admitted(const GridPlacement& placement);

}  // namespace kernel::chrome
