#pragma once
// Bar nodes (tool, tab and navigation bars): one record per bar, kept in the
// arena in registration order beside its bar-node set.

#include <cstdint>
#include <optional>
#include <vector>

namespace kernel::arena {

class Arena;

// Where a bar is placed in its parent, or where it places its content. A
// width mode of -1 is the none marker.
struct BarPlacement {
  std::int32_t width_mode = -1;
  float width = 0, second_width = 0;
  std::int32_t height_mode = 0;
  float height = 0, second_height = 0;
  std::uint32_t side_map = 0;
  bool is_none() const { return width_mode == -1; }
  friend bool operator==(const BarPlacement&, const BarPlacement&) = default;
};

struct BarGeometry {
  std::uint32_t kind = 0;
  float a = 0, b = 0;
  friend bool operator==(const BarGeometry&, const BarGeometry&) = default;
};

struct BarRecord {
  std::uint32_t edge_offsets_valid = 0;
  float edge_offsets[4] = {0, 0, 0, 0};
  std::optional<BarGeometry> bar_geometry[4];
  std::optional<float> noted_width, noted_height;
  BarPlacement placement, content_placement, alternate_placement;
  std::uint32_t node = 0;
  float child_insets[4] = {0, 0, 0, 0};  // top, right, bottom, left
  std::uint8_t text = 0;  // non-zero: the bar's items take the bar's text colour
  std::uint8_t offsets_current = 0;
  std::uint8_t container_changed = 0;
};

// Registers, updates or (both placements none) removes the bar of `slot`.
void register_bar(Arena& arena, std::uint32_t slot, const BarPlacement& first,
                  const BarPlacement& second);
// The record of a bar node, if it has one.
const BarRecord* bar_record_of(const Arena& arena, std::uint32_t slot);
BarRecord* bar_record_of(Arena& arena, std::uint32_t slot);
// A bar node that layout places as a bar: its content placement is not none
// and it is not excluded.
bool is_counted_bar(const Arena& arena, std::uint32_t slot);

}  // namespace kernel::arena
