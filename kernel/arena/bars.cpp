#include "kernel/arena/bars.h"

#include <algorithm>

#include "kernel/arena/arena.h"

namespace kernel::arena {

BarRecord* bar_record_of(Arena& arena, std::uint32_t slot) {
  if (!arena.bar_nodes.contains(slot)) return nullptr;
  for (BarRecord& r : arena.bar_records)
    if (r.node == slot) return &r;
  return nullptr;
}

const BarRecord* bar_record_of(const Arena& arena, std::uint32_t slot) {
  return bar_record_of(const_cast<Arena&>(arena), slot);
}

void register_bar(Arena& arena, std::uint32_t slot, const BarPlacement& first,
                  const BarPlacement& second) {
  if (first.is_none() && second.is_none()) {
    arena.bar_nodes.erase(slot);
    std::erase_if(arena.bar_records, [slot](const BarRecord& r) { return r.node == slot; });
    return;
  }
  arena.bar_nodes.insert(slot);
  BarRecord* r = bar_record_of(arena, slot);
  if (!r) {
    arena.bar_records.push_back(BarRecord{});
    r = &arena.bar_records.back();
    r->node = slot;
  } else if (r->content_placement.is_none() || !(r->content_placement == first)) {
    r->offsets_current = 0;
    r->edge_offsets_valid = 0;
  }
  r->content_placement = first;
  r->alternate_placement = second;
  r->placement = first.is_none() ? second : first;
}

bool is_counted_bar(const Arena& arena, std::uint32_t slot) {
  const BarRecord* r = bar_record_of(arena, slot);
  return r && !r->content_placement.is_none() && !arena.excluded_bars.contains(slot);
}

}  // namespace kernel::arena
