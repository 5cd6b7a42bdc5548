#include "runner/settlement/position_walks.h"

#include <fmt/format.h>

#include "base/fault.h"

namespace runner {

namespace {

std::uint32_t item_at(std::span<const std::uint32_t> items, std::uint64_t pos) {
  if (pos >= items.size()) base::internal_fault(fmt::format("member position {} of {} items", pos, items.size()));
  return items[pos];
}

}  // namespace

void collect_items(const PositionSet& set, std::span<const std::uint32_t> items, std::vector<std::uint32_t>& out) {
  set.for_each([&](std::uint64_t pos) {
    out.push_back(item_at(items, pos));
    return true;
  });
}

void collect_items_in_range(const PositionSet& set, std::span<const std::uint32_t> items, std::uint32_t lo,
                            std::uint32_t hi, std::vector<std::uint32_t>& out) {
  set.for_each([&](std::uint64_t pos) {
    std::uint32_t item = item_at(items, pos);
    if (lo <= item && item < hi) out.push_back(item);
    return true;
  });
}

void any_item_matches(const PositionSet& set, std::span<const std::uint32_t> items,
                      const std::function<bool(std::uint32_t)>& changed, bool& found) {
  if (found) return;
  set.for_each([&](std::uint64_t pos) {
    if (changed(item_at(items, pos))) found = true;
    return !found;
  });
}

void note_read_kind(std::uint32_t kind, std::uint32_t index, bool& first, bool& second) {
  if (kind == 9 && index == 0) {
    first = true;
  } else if (first && (kind == 30 || kind == 31 || kind == 48 || kind == 49)) {
    second = true;
  }
}

}  // namespace runner
