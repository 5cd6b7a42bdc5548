#pragma once
// The layout engine's per-node sizing arithmetic: sizes through an aspect
// ratio, replaced content with a natural size, an absolutely positioned box
// on one axis, and the offsets of a relatively positioned box.

#include <cstdint>
#include <optional>
#include <utility>

namespace kernel::arena {

struct OptSize {
  std::optional<float> width, height;
  friend bool operator==(const OptSize&, const OptSize&) = default;
};
// Ties the axes: W(h) = w0 + k (max(h, hfloor) - h0); H(w) = h0 + (max(w, wfloor) - w0) / k.
struct RatioMap {
  float w0 = 0, h0 = 0, wfloor = 0, hfloor = 0, k = 1;
  float width_for(float h) const;
  float height_for(float w) const;
};
struct RatioTransfer {
  OptSize size, min, max;
};
RatioTransfer transfer_aspect_ratio(const RatioMap& ratio, const OptSize& known, const OptSize& min,
                                    const OptSize& max, bool height_as_minimum);
std::pair<float, float> size_with_natural_ratio(const OptSize& min, const OptSize& max,
                                                const RatioMap& ratio, float natural_width,
                                                float natural_height);
struct AxisPlacement {
  float position = 0, margin_start = 0, margin_end = 0;
  friend bool operator==(const AxisPlacement&, const AxisPlacement&) = default;
};
std::optional<AxisPlacement> place_absolute_on_axis(std::optional<float> inset_start,
                                                    std::optional<float> inset_end,
                                                    std::optional<float> margin_start,
                                                    std::optional<float> margin_end, float container,
                                                    float size, bool a, bool b, bool c,
                                                    std::uint8_t overflow_mode, std::uint8_t alignment);
struct InsetRect {
  std::optional<float> left, right, top, bottom;
};
std::pair<float, float> relative_offset(const InsetRect& insets, bool right_to_left,
                                        std::uint8_t direction);

}  // namespace kernel::arena
