#include "front/inline/raster_geometry.h"

#include <algorithm>
#include <cmath>

namespace front::inline_text {

MaybeRect unite(const MaybeRect& a, const MaybeRect& b) {
  if (!a) return b;
  if (!b) return a;
  double x0 = std::min(a->x, b->x), y0 = std::min(a->y, b->y);
  double x1 = std::max(a->max_x(), b->max_x()), y1 = std::max(a->max_y(), b->max_y());
  return RasterRect{x0, y0, x1 - x0, y1 - y0};
}

MaybeRect intersect(const MaybeRect& a, const MaybeRect& b) {
  if (!a || !b) return std::nullopt;
  double x0 = std::max(a->x, b->x), y0 = std::max(a->y, b->y);
  double x1 = std::min(a->max_x(), b->max_x()), y1 = std::min(a->max_y(), b->max_y());
  if (x1 < x0 || y1 < y0) return std::nullopt;
  return RasterRect{x0, y0, x1 - x0, y1 - y0};
}

namespace {

struct Snapped {
  MaybeRect rect;
  double pixel_width = 0, pixel_height = 0;
};

Snapped snap(const MaybeRect& r, const RasterGeometryInput& in) {
  const double s = in.scale;
  if (!r || *r == RasterRect{0, 0, in.width, in.height}) {
    double w = r ? r->width : 0, h = r ? r->height : 0;
    return {r, std::ceil(s * w), std::ceil(s * h)};
  }
  double x0 = std::floor(s * r->x), y0 = std::floor(s * r->y);
  double x1 = std::ceil(s * r->max_x()), y1 = std::ceil(s * r->max_y());
  return {RasterRect{x0 / s, y0 / s, (x1 - x0) / s, (y1 - y0) / s}, x1 - x0, y1 - y0};
}

RasterRect room_of(const RasterGeometryInput& in) {
  return in.room ? *in.room : RasterRect{0, 0, in.width, in.height};
}

std::optional<RasterGeometry> finish(const RasterGeometryInput& in, const MaybeRect& ink, const MaybeRect& shadows,
                                     const RasterRect& covered) {
  if (!(in.scale > 0) || !std::isfinite(in.scale)) return std::nullopt;
  MaybeRect base = RasterRect{0, 0, in.width, in.height};
  if (ink) base = unite(base, ink);
  if (in.clip) base = unite(base, room_of(in));
  MaybeRect visible = intersect(base, covered);
  if (in.clip) visible = intersect(visible, in.clip);
  Snapped v = snap(visible, in);
  Snapped frame = v;
  if (in.crop) {
    std::optional<Snapped> cropped;
    if (ink) {
      MaybeRect c = intersect(ink, covered);
      if (in.clip) c = intersect(c, in.clip);
      Snapped sc = snap(c, in);
      if (sc.rect && !sc.rect->empty()) cropped = sc;
    }
    if (cropped) {
      frame = *cropped;
    } else if (in.clip && v.rect && !v.rect->empty()) {
      frame = {RasterRect{v.rect->x, v.rect->y, 1 / in.scale, 1 / in.scale}, 1, 1};
    }
  }
  auto usable = [](double p) { return std::isfinite(p) && p > 0 && p < 9.2e18 && std::floor(p) >= 1; };
  if (!frame.rect || !usable(frame.pixel_width) || !usable(frame.pixel_height)) return std::nullopt;
  RasterGeometry g;
  g.ink = ink;
  g.shadows = shadows;
  g.covered = v.rect.value_or(RasterRect{});
  g.frame = *frame.rect;
  g.pixel_width = static_cast<std::int64_t>(frame.pixel_width);
  g.pixel_height = static_cast<std::int64_t>(frame.pixel_height);
  return g;
}

}  // namespace

std::optional<RasterGeometry> raster_geometry(const RasterGeometryInput& in, const std::vector<RasterLineExtent>& lines) {
  const RasterRect room = room_of(in);
  MaybeRect covered = room.grown(256);
  MaybeRect ink, shadows;
  const double pixel = in.scale > 0 ? 1 / in.scale : 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RasterLineExtent& line = lines[i];
    const MaybeRect& g = line.glyph_bounds;
    if (g && !g->empty()) {
      RasterRect r{line.x + g->x, line.y - g->max_y(), g->width, g->height};
      ink = unite(ink, r.grown(pixel));
      MaybeRect e = in.run_shadow_bounds ? in.run_shadow_bounds(i, r) : std::nullopt;
      if (in.shadow && in.shadow->alpha > 0) {
        RasterRect moved{r.x + in.shadow->dx, r.y + in.shadow->dy, r.width, r.height};
        e = unite(e, moved.grown(in.shadow->blur * 1.5 + 1));
      }
      if (e) {
        ink = unite(ink, e);
        shadows = unite(shadows, e);
        covered = unite(covered, intersect(e, room.grown(512)));
      }
    }
    if (in.crop && line.typographic_width > 0)
      ink = unite(ink, RasterRect{line.x, line.y - line.ascent, line.typographic_width, line.ascent + line.descent});
    if (line.decoration_bounds) {
      RasterRect d = line.decoration_bounds->grown(pixel);
      ink = unite(ink, d);
      covered = unite(covered, intersect(d, room.grown(512)));
    }
    for (const RasterRect& f : line.fills) ink = unite(ink, f);
  }
  return finish(in, ink, shadows, *covered);
}

std::optional<RasterGeometry> raster_geometry_from_ink(const RasterGeometryInput& in, const MaybeRect& ink) {
  return finish(in, ink, std::nullopt, room_of(in).grown(256));
}

double raster_baseline(double baseline, double box_y, double line_scale, double scale) {
  double d = std::max(std::min(line_scale, scale), 1.0);
  return std::round((baseline + box_y) * d) / d;
}

}  // namespace front::inline_text
