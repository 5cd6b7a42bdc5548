// Declared style admission: before a commit applies a node's new declared
// style, refuse the first value a property does not admit — non-finite
// numbers, auto, percentages or keywords where the property has no use for
// them, and bad line heights. The check never changes the style.
#pragma once

#include <cstdint>
#include <optional>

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
  Code code = NonFiniteStyle;
  style::PropertyId property = 0;
  friend bool operator==(const StyleRefusal&, const StyleRefusal&) = default;
};

std::optional<StyleRefusal> check_declared_style(const style::StyleRecord& style);

}  // namespace kernel::chrome
