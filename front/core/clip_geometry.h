#pragma once
// A node's clip value (a basic shape or a path of drawing commands) turned
// into a path in the node's own coordinates for a given box size.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "front/core/batch_op.h"

namespace front::core {

// A drawing path: moves, lines, quadratic and cubic curves, closes and
// ellipses inscribed in a rectangle.
struct ClipPath {
  struct Step {
    enum class Kind : std::uint8_t { move, line, quad, curve, close, ellipse } kind;
    std::array<double, 6> v{};  // points in order; an ellipse holds x, y, width, height
    bool operator==(const Step&) const = default;
  };
  std::vector<Step> steps;
  bool empty() const { return steps.empty(); }
};

struct InsetFrame {
  Rect rect;
  std::array<std::pair<double, double>, 4> radii;  // top-left, top-right, bottom-right, bottom-left
};

namespace clip_geometry {
std::optional<ClipPath> path(const BatchValue& value, double width, double height);
std::optional<ClipPath> shape_path(std::string_view shape, const std::vector<double>& values, double width,
                                   double height);
std::optional<InsetFrame> inset_frame(const std::vector<double>& values, double width, double height);
// Axis 2 reads numbers 4 and 5, axis 3 numbers 6 and 7.
double radius(int axis, const std::vector<double>& values, double centre, double size);
}  // namespace clip_geometry

}  // namespace front::core
