#pragma once
// Walks over the member positions a settled family keeps: each position
// names an item (a resource row) of the family's ordered items table.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "runner/bookkeeping/position_set.h"

namespace runner {

// Appends the item of every position, in ascending position order.
void collect_items(const PositionSet& set, std::span<const std::uint32_t> items, std::vector<std::uint32_t>& out);

// Appends the items with lo <= item < hi, in ascending position order.
void collect_items_in_range(const PositionSet& set, std::span<const std::uint32_t> items, std::uint32_t lo,
                            std::uint32_t hi, std::vector<std::uint32_t>& out);

// While `found` is unset, tests each item with `changed` and sets `found` at
// the first yes; the positions after it are not visited.
void any_item_matches(const PositionSet& set, std::span<const std::uint32_t> items,
                      const std::function<bool(std::uint32_t)>& changed, bool& found);

// Visits one plan read (kind, index) of the code being settled: a read of
// kind 9 at index 0 sets `first`; a read of kind 30, 31, 48 or 49 sets
// `second` once `first` is set.
void note_read_kind(std::uint32_t kind, std::uint32_t index, bool& first, bool& second);

}  // namespace runner
