#pragma once
// Where a bar sits in its container for one layout pass, and the safe-area
// insets that apply inside it (the host's insets less ignored edges, the
// keyboard, the additional safe area and the safe-area padding).

#include <array>
#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/arena/length_context.h"

namespace kernel::arena {

struct BarOffsets {
  EdgeInsets offsets;
  std::uint8_t derived[4] = {0, 0, 0, 0};  // top, right, bottom, left
  friend bool operator==(const BarOffsets&, const BarOffsets&) = default;
};
struct IgnoredEdges {
  std::uint8_t top = 0, right = 0, bottom = 0, left = 0;
  friend bool operator==(const IgnoredEdges&, const IgnoredEdges&) = default;
};
struct SafeAreaValues {
  std::uint32_t present = 0;
  EdgeInsets additional, padding;
  friend bool operator==(const SafeAreaValues&, const SafeAreaValues&) = default;
};

enum class SafeAreaRegion : std::uint8_t { Container = 1, Keyboard = 2 };

BarOffsets bar_offsets_in_pass(const Arena& arena, const BarRecord& bar);
EdgeInsets safe_area_insets_for(const Arena& arena, const BarRecord& bar, const EdgeInsets& offsets,
                                bool apply_ignores, bool include_keyboard);
IgnoredEdges safe_area_ignored_edges(const Arena& arena, std::uint32_t slot, SafeAreaRegion region);
bool has_transparent_navigation_bar(const Arena& arena, std::uint32_t slot);
EdgeInsets keyboard_insets_for(const Arena& arena, std::uint32_t slot);
SafeAreaValues safe_area_properties_for(const Arena& arena, std::uint32_t slot);
SafeAreaValues bar_safe_area_properties_for(const Arena& arena, std::uint32_t slot);
SafeAreaValues resolve_safe_area_properties(const style::StyleRecord& record,
                                            const LengthContext& context);
bool has_safe_area_properties(const style::StyleRecord& record);

}  // namespace kernel::arena
