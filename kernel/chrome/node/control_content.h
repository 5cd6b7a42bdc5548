// Two small node questions of the layout and observation passes: whether a
// child takes part in its control's content (a button's label and icon),
// and the bounding box of a rectangle after a 2D affine transform.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"

namespace kernel::chrome {

// Walking up from a Text or Image node below its control: the first node
// that declares `visibility` decides; the walk ends below the nearest
// Pressable, and a button Control met on the way answers not hidden.
bool hidden_within_pressable(const arena::Arena& arena, std::uint32_t slot);
bool counts_as_control_content(const arena::Arena& arena, std::uint32_t slot);

struct BoundsRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const BoundsRect&, const BoundsRect&) = default;
};
// (x, y) maps to (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
BoundsRect transformed_bounds(const BoundsRect& rect, const AffineTransform& t);

}  // namespace kernel::chrome
