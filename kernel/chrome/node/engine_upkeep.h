// Layout engine node upkeep after restyles: when an arena node is restyled,
// tell the engine what became stale — the engine node to mark dirty,
// whether its role changed (native text input leaf, button, table part),
// and which engine style it now has.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/arena/arena.h"
#include "kernel/chrome/node/button_store.h"
#include "kernel/layout/engine_tree.h"

namespace kernel::chrome {

// A document's engine tree with its button store.
class EngineDocument : public ButtonTree {
 public:
  explicit EngineDocument(std::shared_ptr<const layout::EngineRules> rules) : tree(std::move(rules)) {}
  layout::EngineTree tree;

  std::optional<std::uint32_t> slot_of_button_key(EngineKey key) const override { return tree.slot_of(key); }
  void mark_dirty(EngineKey key) override { tree.mark_dirty(key); }
  // Adds or refreshes the record of a button (the arena's button layout).
  virtual void refresh_button(ButtonStore& store, std::uint32_t slot, EngineKey key) = 0;
};

// Marks the engine node of the node (of its Text ancestor, for inline runs)
// dirty after bumping its paragraph's layout epoch; when the node's layout
// role changed, updates the engine node. Without a tree (or an engine key)
// only the text and change marks are made. The key to measure the node
// again with (0: none).
float mark_engine_node_dirty(arena::Arena& arena, EngineDocument* document, std::uint32_t slot);
// The native-leaf mark, button store, button scope, table and default style
// upkeep of one engine node.
float update_engine_node(EngineDocument& document, arena::Arena& arena, std::uint32_t slot, EngineKey key);
// Installs a new engine style on the node unless it equals the current one:
// display and grid placement changes reach the parent, the cache entry is
// cleared (a node whose change only resizes it along its parent's main axis
// keeps its measured size), and the measure flag follows the engine's rule.
void set_engine_node_style(EngineDocument& document, EngineKey key, layout::StyleRef style);
void clear_engine_cache_entry(layout::EngineTree& tree, EngineKey key);
// With the flag, a waiting measurement for the node's generation (a newer
// one is kept); without, the node's own waiting measurement goes.
void set_needs_measure(layout::EngineTree& tree, EngineKey key, bool flag);
void invalidate_table_for(layout::EngineTree& tree, const arena::Arena& arena, std::uint32_t slot, EngineKey key);

}  // namespace kernel::chrome
