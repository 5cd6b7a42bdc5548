#pragma once
// Where a text raster lies in its node and how many device pixels it takes:
// the painted ink of the lines, the visible part of it (glyphs may overflow
// the room by 256 points, shadows and decorations by 512), and the surface
// frame snapped to the device-pixel grid.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace front::inline_text {

// A rectangle in the node's space (points, y downward); a missing rectangle
// is the null rectangle, which unions as nothing and intersects to null.
struct RasterRect {
  double x = 0, y = 0, width = 0, height = 0;
  double max_x() const { return x + width; }
  double max_y() const { return y + height; }
  bool empty() const { return !(width > 0) || !(height > 0); }
  RasterRect grown(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
  bool operator==(const RasterRect&) const = default;
};
using MaybeRect = std::optional<RasterRect>;

MaybeRect unite(const MaybeRect& a, const MaybeRect& b);
MaybeRect intersect(const MaybeRect& a, const MaybeRect& b);

// What painting one line covers, as its painter reports it.
struct RasterLineExtent {
  double x = 0, y = 0;  // the line's origin (baseline start)
  // Glyph path bounds in line space (y upward from the baseline).
  MaybeRect glyph_bounds;
  double typographic_width = 0, ascent = 0, descent = 0;
  MaybeRect decoration_bounds;  // node space
  std::vector<RasterRect> fills;  // node space
};

struct RasterShadow {
  double dx = 0, dy = 0, blur = 0, alpha = 0;
};

struct RasterGeometryInput {
  double width = 0, height = 0;  // the node's size
  double scale = 1;
  MaybeRect clip;
  MaybeRect room;  // none: the node
  bool crop = false;
  std::optional<RasterShadow> shadow;  // the whole-text shadow the job paints
  // The run shadows of line `i` whose glyphs lie at `r` (node space).
  std::function<MaybeRect(std::size_t i, const RasterRect& r)> run_shadow_bounds;
};

struct RasterGeometry {
  MaybeRect ink;
  MaybeRect shadows;
  RasterRect covered;
  RasterRect frame;
  std::int64_t pixel_width = 0, pixel_height = 0;
};

// The geometry of painting `lines`; none when the surface would be degenerate.
std::optional<RasterGeometry> raster_geometry(const RasterGeometryInput& in, const std::vector<RasterLineExtent>& lines);

// The same from an ink already known (measured glyphs: no shadows and no
// decorations, so the visible area is the room grown by 256 points).
std::optional<RasterGeometry> raster_geometry_from_ink(const RasterGeometryInput& in, const MaybeRect& ink);

// A baseline on the device-pixel grid of the smaller scale, never coarser
// than whole points.
double raster_baseline(double baseline, double box_y, double line_scale, double scale);

}  // namespace front::inline_text
