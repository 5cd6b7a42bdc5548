#pragma once
// Operations on the kernel's path form shared by the SVG scene, the host
// lowering of SVG trees and the geometry queries: a path moved through an
// affine transform, its tight bounding box, its length, and the matrix of one
// SVG transform function. All are pure.

#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/style/computed.h"

namespace kernel::chrome {

struct PathPoint {
  float x = 0, y = 0;
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

struct PathCommand {
  enum Kind : std::uint32_t { MoveTo = 0, LineTo = 1, CubicTo = 2, Close = 3 };
  Kind kind = MoveTo;
  PathPoint p1, p2, p3;  // MoveTo, LineTo: p1. CubicTo: controls p1, p2, end p3.
  friend bool operator==(const PathCommand&, const PathCommand&) = default;
};
using Path = std::vector<PathCommand>;

// (x, y) maps to (a x + c y + e, b x + d y + f); A x B applies B first.
struct Transform2D {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const Transform2D&, const Transform2D&) = default;
};

struct PathRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PathRect&, const PathRect&) = default;
};

// The empty path for a non-finite matrix or point.
Path transform_path(const Path& path, const Transform2D& m);
std::optional<PathRect> path_bounds(const Path& path);
// The drawn outline's length. A non-finite point ends the walk: the answer
// is then NaN, and no curve is subdivided on the way.
double path_length(const Path& path);
double cubic_length(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, int depth);
// Curve pieces measured on this thread so far (for tests of the bound).
std::uint64_t cubic_length_pieces();
Transform2D svg_transform_matrix(const style::TransformItem& function);

}  // namespace kernel::chrome
