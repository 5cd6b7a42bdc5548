#pragma once
// The SVG scene's transforms: a viewport's view box mapped onto it under
// `preserveAspectRatio`, and an element's own transform composed from its
// origin, translation, rotation, scale and transform list.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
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

// What an element's own transform is made of, read from its style and its
// running motions by the scene builder.
struct TransformInputs {
  float translate_x = 0, translate_y = 0;                  // px
  float translate_percent_x = 0, translate_percent_y = 0;  // of the reference box
  float rotate = 0;                                        // degrees
  std::optional<float> rotate_axis_z;                      // the axis (0, 0, z), when declared so
  float scale_x = 1, scale_y = 1;
  Transform2D matrix;  // the transform list composed
  bool declares_animation = false;
  // 0 view-box, 1 fill-box, 2 stroke-box, 3 content-box, 4 border-box.
  std::uint8_t transform_box = 0;
  struct OriginValue {
    float px = 0, percent = 0;
  };
  std::optional<std::pair<OriginValue, OriginValue>> origin;  // when declared
  // Running motions: four numbers each, used only when all are finite.
  std::optional<std::array<double, 4>> translate_motion, rotate_motion, scale_motion;
  std::optional<Transform2D> animated_matrix;
};
struct ReferenceGeometry {
  float viewport_width = 0, viewport_height = 0;
  std::optional<ViewBox> bounding_box;  // the element's object bounding box
  bool strokes = false;                 // its stroke is not none
  float stroke_width = 1;
};
ElementTransform element_transform(const TransformInputs& in, const ReferenceGeometry& geometry);

}  // namespace kernel::svg
