#include "kernel/layout/engine_tree.h"

#include "base/fault.h"

namespace kernel::layout {

void EngineStyleHash::operator()(const arena::LayoutStyle& s, chrome::StyleHasher& h) const {
  // Only fields compared exactly: equal styles must fold alike.
  h.word(static_cast<std::uint64_t>(s.display));
  h.word(static_cast<std::uint64_t>(s.position));
  h.word(static_cast<std::uint64_t>(s.overflow_x) | static_cast<std::uint64_t>(s.overflow_y) << 8);
  h.word(std::uint64_t{s.flex_direction} | std::uint64_t{s.flex_wrap} << 8 | std::uint64_t{s.box_sizing} << 16 |
         std::uint64_t{s.direction} << 24);
}

EngineKey EngineTree::insert(StyleRef style, std::uint32_t slot, std::optional<EngineKey> parent) {
  EngineNode n;
  n.generation = 1;
  n.style = style ? intern_style(*style) : nullptr;
  n.layout_class = n.style ? arena::layout_style_class(*n.style) : 0;
  n.parent = parent;
  nodes_.push_back(std::move(n));
  EngineKey key = make_engine_key(static_cast<std::uint32_t>(nodes_.size() - 1), 1);
  node_slots_[key] = slot;
  return key;
}

bool EngineTree::valid(EngineKey key) const {
  std::uint32_t i = key_index(key);
  return i < nodes_.size() && nodes_[i].generation == (key_generation(key) | 1);
}

EngineNode& EngineTree::node(EngineKey key) {
  base::check(valid(key), kInvalidEngineKey);
  return nodes_[key_index(key)];
}
const EngineNode& EngineTree::node(EngineKey key) const {
  base::check(valid(key), kInvalidEngineKey);
  return nodes_[key_index(key)];
}

std::optional<std::uint32_t> EngineTree::slot_of(EngineKey key) const {
  auto it = node_slots_.find(key);
  return it == node_slots_.end() ? std::nullopt : std::optional(it->second);
}

void EngineTree::mark_dirty(EngineKey key) {
  for (std::optional<EngineKey> k = key; k; k = node(*k).parent) {
    EngineNode& n = node(*k);
    if (n.dirty) break;  // its ancestors were marked with it
    n.dirty = true;
  }
}

}  // namespace kernel::layout
