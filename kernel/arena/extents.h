#pragma once
// The area a node and everything it paints cover (its box grown by
// overflowing descendants, each carried through its transform and its
// parent's perspective, absolute and fixed descendants counted against their
// containing block, clipped on axes that do not overflow visibly), and the
// extent a scroll container can be scrolled over.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/geometry.h"

namespace kernel::arena {

struct Bounds {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();
  static Bounds of(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1}; }
  bool empty() const { return !(min_x < max_x) || !(min_y < max_y); }
  // Smaller minimum and larger maximum; a NaN operand is ignored.
  void unite(const Bounds& o);
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct NodeTransform {
  Matrix2D m;
  double p = 0, q = 0, tz = 0;  // depth of (X, Y): tz + p X + q Y
  bool degenerate = false;
};
struct Perspective {
  bool present = false;
  double distance = 0, origin_x = 0, origin_y = 0;
};
struct Point2 {
  double x = 0, y = 0;
};

bool style_has_transform(NodeKind kind, const style::StyleRecord& record);
bool has_ancestor_with_generation(const Arena& arena, const SlotSet& set, std::uint32_t slot,
                                  std::uint32_t generation);
Rect transform_reference_box(const Arena& arena, std::uint32_t slot, float width, float height);
NodeTransform node_transform(const style::StyleRecord& record, const Rect& reference_box,
                             bool include_list, bool space_rotation);
Perspective parent_perspective(const Arena& arena, std::uint32_t slot, bool relative,
                               std::uint32_t parent);
std::vector<Point2> project_rect_corners(const Bounds& b, double ox, double oy,
                                         const NodeTransform& t, const Perspective& p);
Bounds fragment_bounds(const Arena& arena, std::uint32_t slot, bool scroll_mode);
Bounds engine_node_bounds(const Arena& arena, std::uint32_t slot);
Bounds transformed_node_bounds(const Arena& arena, std::uint32_t slot, const Bounds& extent,
                               bool relative, std::uint32_t parent);
Bounds subtree_extent(const Arena& arena, std::uint32_t slot, bool scroll_mode);

struct VisualBounds {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  friend bool operator==(const VisualBounds&, const VisualBounds&) = default;
};
// None for a stale handle, and when nothing in or around the node is
// transformed (or, in scroll mode, nothing transformed below it).
std::optional<VisualBounds> node_visual_bounds(const Arena& arena, NodeHandle handle,
                                               bool scroll_mode);

}  // namespace kernel::arena
