#pragma once
// Small records the inline styles of runs carry: the opacity of an enclosing
// item, the border of an inline box and the reaches of cloned decorations.

#include <cstdint>
#include <string>
#include <vector>

namespace front::inline_text {

using Color = std::vector<double>;  // host colour components

struct InlineOpacity {
  std::uint32_t box = 0;
  double alpha = 1;
  bool operator==(const InlineOpacity&) const = default;
};

struct InlineBorder {
  std::vector<double> widths;  // top, right, bottom, left
  std::vector<Color> colors;
  std::vector<std::string> styles;
  bool operator==(const InlineBorder&) const = default;
};

struct InlineCloneReach {
  std::uint32_t box = 0;
  double start = 0, end = 0, join_start = 0, join_end = 0;
  bool operator==(const InlineCloneReach&) const = default;
};

}  // namespace front::inline_text
