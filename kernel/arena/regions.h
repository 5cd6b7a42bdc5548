#pragma once
// Questions about what the host places: owner regions, safe-area bars along
// an edge, the keyboard's clamp of a measured height, and the sizes the
// fragment pass recorded for a node.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "kernel/arena/arena.h"
#include "kernel/arena/length_context.h"

namespace kernel::arena {

EdgeInsets owner_region_insets(const Arena& arena, std::uint32_t slot);
bool meets_owner_boundary(const Arena& arena, std::uint32_t slot, bool include_start,
                          bool stop_at_hidden);
// (is a bar, edge: 0 top, 1 right, 2 bottom, 3 left).
std::pair<bool, std::uint32_t> safe_area_bar_edge(const Arena& arena, std::uint32_t slot);
std::array<std::uint8_t, 4> safe_area_bar_children(const Arena& arena, std::uint32_t slot);
bool safe_area_bar_has_region(const Arena& arena, std::uint32_t slot);
EdgeInsets bar_safe_area_insets(const Arena& arena, std::uint32_t slot);

// One axis of a measured size: a kind and a value.
struct MeasuredAxis {
  std::uint32_t kind = 0;
  float value = 0;
};
struct MeasuredSize {
  MeasuredAxis width, height;
};
MeasuredSize keyboard_clamped_size(const Arena& arena, std::uint32_t slot, MeasuredSize size);
std::optional<std::pair<float, float>> node_size_override(const Arena& arena, std::uint32_t slot);

}  // namespace kernel::arena
