#include "kernel/chrome/node/relative_values.h"

#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "base/fault.h"

namespace kernel::chrome {

using arena::Arena;

std::uint32_t node_depth(const Arena& a, std::uint32_t slot) {
  std::uint32_t d = 0;
  // The arena refuses cycles, so the walk ends.
  for (auto p = a.parent_of(slot); p; p = a.parent_of(*p)) ++d;
  return d;
}

bool resolve_relative_values(Arena& a, RelativeNodeResolver& resolver) {
  if (a.relative_dirty.empty()) return false;
  using Entry = std::pair<std::uint32_t, std::uint32_t>;  // depth, slot
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  bool changed = false;
  for (;;) {
    std::uint32_t slot;
    if (!a.relative_dirty.empty()) {
      slot = a.relative_dirty.back();
      a.relative_dirty.pop_back();
      if (a.relative_dirty_members.contains(slot) && a.is_live(slot)) heap.emplace(node_depth(a, slot), slot);
      continue;
    }
    if (heap.empty()) break;
    slot = heap.top().second;
    heap.pop();
    if (!a.relative_dirty_members.contains(slot)) continue;
    // Processing may list further nodes; they join the heap first.
    changed |= resolver.resolve_node(a, slot);
    a.relative_dirty_members.erase(slot);
  }
  return changed;
}

std::optional<style::Vec2> resolve_translate_pair(const style::DeclaredValue& v, const style::LayoutContext& cx) {
  base::check(v.tag == style::DeclaredValue::Offset, kTranslateResolvesToVec2);
  float x = style::resolve_translate_length(v.offset[0], cx);
  float y = style::resolve_translate_length(v.offset[1], cx);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return style::Vec2{x, y};
}

std::optional<float> resolve_translate_z(const style::DeclaredValue& v, const style::LayoutContext& cx) {
  base::check(v.tag == style::DeclaredValue::Offset, kTranslateResolvesToVec2);
  float z = style::resolve_translate_length(v.offset[0], cx);
  if (!std::isfinite(z)) return std::nullopt;
  return z;
}

}  // namespace kernel::chrome
