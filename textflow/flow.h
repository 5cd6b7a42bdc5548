#pragma once
// Flowing a paragraph around exclusion shapes: every line is a band of one
// line height; the shapes block parts of it; the free bands left over are
// filled by the line walker, left to right (right to left for rtl text).

#include <cstdint>
#include <span>
#include <vector>

#include "textflow/shape.h"
#include "textflow/walker.h"

namespace textflow {

struct FlowParams {
  float width = 0;        // container width; negative, NaN or infinite counts as 0
  float line_height = 0;  // must be finite and > 0
  float min_band = 0;     // smallest usable free band; clamped to 0..width
  std::uint32_t max_lines = 0;  // 0: no limit
  bool rtl = false;
};

struct LineFragment {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  float x = 0;
  float y = 0;
  float width = 0;
  std::uint32_t line = 0;
  std::uint8_t kind = 0;  // 0 plain, 1 ends with a hyphen
  friend bool operator==(const LineFragment&, const LineFragment&) = default;
};

struct FlowOutcome {
  float height = 0;
  bool complete = false;
  bool stopped_at_max_lines = false;
  // Bits 0-31 the height, bit 32 complete, bit 40 stopped_at_max_lines.
  std::uint64_t packed() const;
};

// More shapes than this make the flow give the empty result.
inline constexpr std::size_t kMaxFlowShapes = 4096;

FlowOutcome flow_lines(const TextWalk& walk, std::span<const ExclusionShape> shapes,
                       const FlowParams& params, std::vector<LineFragment>& out);

// Adds the blocked interval [left, right) to the line whose fragments start at
// `first`, merging every fragment it touches.
void merge_blocked_fragment(float line_width, std::size_t first, std::vector<LineFragment>& list,
                            double left, double right);

}  // namespace textflow
