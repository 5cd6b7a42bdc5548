#pragma once
// The SVG scene's transforms: a viewport's view box mapped onto it under
// `preserveAspectRatio`, and an element's own transform composed from its
// origin, translation, rotation, scale and transform list.

#include <optional>
#include <string_view>

#include "kernel/chrome/path_geometry.h"

namespace kernel::svg {

using kernel::chrome::Transform2D;

// m × n: n applies first.
Transform2D multiply(const Transform2D& m, const Transform2D& n);

struct ViewBox {
  float x = 0, y = 0, width = 0, height = 0;
};
// None when the view box is empty or negative (nothing of the viewport is
// drawn); the identity without a view box. Never rotates or skews.
std::optional<Transform2D> view_box_transform(const std::optional<ViewBox>& view_box, std::string_view preserve_aspect_ratio,
                                              float viewport_width, float viewport_height);

struct ElementTransform {
  bool present = false;
  float box_width = 0, box_height = 0;
  float origin_x = 0, origin_y = 0;
  float translate_x = 0, translate_y = 0;
  float scale_x = 1, scale_y = 1;
  Transform2D matrix;
  float rotate = 0;  // degrees
};
// T(origin) × T(translate) × R(rotate) × S(scale) × matrix × T(−origin). The
// quarter turns rotate without rounding error.
Transform2D compose_element_transform(const ElementTransform& t);

}  // namespace kernel::svg
