#include "textflow/flow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "textflow/heap_sort.h"

namespace textflow {
namespace {

constexpr double kFloatMax = 3.4028234663852886e38;
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

float limited(double v) { return narrow(std::min(v, kFloatMax)); }

std::uint32_t saturating_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return kU32Max;
  return static_cast<std::uint32_t>(v);
}

bool exhausted(const TextWalk& w, const WalkCursor& c) {
  return c.segment >= w.content_segments || c.segment >= w.segments.size() || !cursor_is_valid(w, c);
}

FlowOutcome flow(const TextWalk& walk, std::span<const ExclusionShape> shapes, const FlowParams& params,
                 std::vector<LineFragment>& out) {
  float width = params.width;
  if (!std::isfinite(width) || width < 0) width = 0;
  float min_band = params.min_band;
  if (!std::isfinite(min_band)) min_band = 0;
  min_band = std::clamp(min_band, 0.0f, width);
  const float lh = params.line_height;
  WalkCursor cursor{};
  if (!(std::isfinite(lh) && lh > 0) || width == 0) return {0, exhausted(walk, cursor), false};

  const std::uint64_t cap = std::min<std::uint64_t>(
      std::max<std::uint64_t>(1024, walk.unit_count > kU32Max / 8 ? kU32Max : walk.unit_count * 8), kU32Max);
  out.reserve(std::min<std::uint64_t>(walk.unit_count + shapes.size() + 1, std::uint64_t{1} << 20));

  std::uint32_t n = 0;
  float height = 0;
  std::uint64_t iterations = 0;
  for (;;) {
    if (params.max_lines > 0 && n >= params.max_lines) break;
    if (exhausted(walk, cursor)) break;
    const float top = limited(static_cast<double>(n) * lh);
    const float bottom = limited((static_cast<double>(n) + 1) * lh);
    if (!(bottom > top)) break;

    const std::size_t s = out.size();
    for (const auto& shape : shapes) {
      if (const auto* poly = std::get_if<shape::Polygon>(&shape.v)) {
        if (poly->points)
          polygon_slab_spans(*poly->points, poly->fill_rule == FillRule::EvenOdd, top, bottom,
                             [&](double l, double r) { merge_blocked_fragment(width, s, out, l, r); });
      } else if (auto span = blocked_span(shape, top, bottom)) {
        merge_blocked_fragment(width, s, out, span->left, span->right);
      }
    }
    heap_sort(std::span<LineFragment>(out).subspan(s), [](const LineFragment& f) { return f.x; });

    // Free bands between the blocked intervals, written over them in place.
    std::size_t write = s;
    float p = 0;
    const std::size_t blocked_end = out.size();
    for (std::size_t k = s; k < blocked_end; ++k) {
      const LineFragment blocked = out[k];
      if (p < blocked.x && blocked.x - p >= min_band) {
        out[write++] = LineFragment{0, 0, p, 0, blocked.x - p, 0, 0};
      }
      p = std::max(p, blocked.x + blocked.width);
    }
    out.resize(write);
    if (p < width && width - p >= min_band) out.push_back(LineFragment{0, 0, p, 0, width - p, 0, 0});
    if (params.rtl) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(s), out.end());
    ++iterations;

    if (out.size() == s) {
      // Blocked entirely: jump to where a shape may let text through again.
      double next = std::numeric_limits<double>::infinity();
      for (const auto& shape : shapes) {
        if (!blocked_span(shape, top, bottom)) continue;
        double candidate = bottom;
        if (const auto* rr = std::get_if<shape::RoundRect>(&shape.v)) {
          if (double{rr->y} + rr->radius <= top && double{rr->y} + rr->height - rr->radius >= bottom)
            candidate = double{rr->y} + rr->height - rr->radius;
        } else if (const auto* sp = std::get_if<shape::Spans>(&shape.v)) {
          if (sp->row_height > 0)
            candidate = sp->y + double{sp->row_height} * (std::floor((top - double{sp->y}) / sp->row_height) + 1);
        }
        next = std::min(next, candidate);
      }
      const std::uint32_t step = n == kU32Max ? kU32Max : n + 1;
      std::uint32_t jump = std::isfinite(next) ? std::max(saturating_u32(std::ceil(next / lh)), step) : step;
      if (params.max_lines > 0) jump = std::min(jump, params.max_lines);
      n = jump;
      height = limited(static_cast<double>(n) * lh);
    } else {
      const bool full = out.size() == s + 1 && out[s].x == 0 && out[s].width == width;
      std::size_t written = s;
      if (full) {
        const WalkLine line = fit_line(walk, cursor, out[s].width);
        if (line.hyphen != 2) {
          out[s] = LineFragment{line.start.offset, line.end.offset, 0, top, line.width, n, line.hyphen};
          cursor = line.end;
          written = s + 1;
        }
      } else {
        const std::size_t bands_end = out.size();
        for (std::size_t b = s; b < bands_end; ++b) {
          const LineFragment band = out[b];
          const WalkLine line = fit_line(walk, cursor, band.width);
          if (line.hyphen == 2) break;
          if (band.width + 0.005f < line.width) continue;
          out[written++] = LineFragment{line.start.offset, line.end.offset, band.x, top, line.width, n, line.hyphen};
          cursor = line.end;
          if (line.hard_break) break;
        }
      }
      out.resize(written);
      n = n == kU32Max ? kU32Max : n + 1;
      height = bottom;
    }
    if (iterations >= cap) break;
  }
  const bool complete = exhausted(walk, cursor);
  return {height, complete, !complete && params.max_lines > 0 && n >= params.max_lines};
}

}  // namespace

std::uint64_t FlowOutcome::packed() const {
  return std::uint64_t{std::bit_cast<std::uint32_t>(height)} | (std::uint64_t{complete} << 32) |
         (std::uint64_t{stopped_at_max_lines} << 40);
}

void merge_blocked_fragment(float line_width, std::size_t first, std::vector<LineFragment>& list,
                            double left_in, double right_in) {
  float left = std::max(narrow(left_in), 0.0f);
  float right = std::min(narrow(right_in), line_width);
  if (!(left < right)) return;
  for (std::size_t k = first; k < list.size();) {
    const LineFragment f = list[k];
    if (f.x <= right && left <= f.x + f.width) {
      left = std::min(left, f.x);
      right = std::max(right, f.x + f.width);
      list[k] = list.back();
      list.pop_back();
      continue;
    }
    ++k;
  }
  list.push_back(LineFragment{0, 0, left, 0, right - left, 0, 0});
}

FlowOutcome flow_lines(const TextWalk& walk, std::span<const ExclusionShape> shapes,
                       const FlowParams& params, std::vector<LineFragment>& out) {
  out.clear();
  if (shapes.size() > kMaxFlowShapes) return {};
  try {
    return flow(walk, shapes, params, out);
  } catch (const std::bad_alloc&) {
    out.clear();
    return {};
  }
}

}  // namespace textflow
