#include "kernel/chrome/node/engine_upkeep.h"

#include "kernel/arena/controls.h"
#include "kernel/chrome/node/change_marking.h"

namespace kernel::chrome {

using arena::Arena;
using arena::NodeKind;
using layout::EngineTree;

namespace {

bool kept_as_leaf(NodeKind k) {
  return k == NodeKind::Text || k == NodeKind::Image || k == NodeKind::TextInput ||
         (k >= NodeKind::Svg && k <= NodeKind::Video);
}

// Display kinds that the display-contents set holds.
bool contents_like(arena::EngineDisplay d) {
  auto v = static_cast<std::uint8_t>(d);
  return v == 2 || v == 3;
}

bool placement_changed(const arena::LayoutStyle& a, const arena::LayoutStyle& b) {
  const arena::LayoutExtras &x = a.extras_or_default(), &y = b.extras_or_default();
  return !(x.row_placement == y.row_placement && x.column_placement == y.column_placement);
}

// The new style equals the old once its size along the parent's main axis
// is taken from the old.
bool only_main_size_changed(const arena::LayoutStyle& old_style, arena::LayoutStyle new_style, std::size_t axis) {
  new_style.size[axis] = old_style.size[axis];
  return arena::layout_style_equal(old_style, new_style);
}

}  // namespace

float mark_engine_node_dirty(Arena& a, EngineDocument* doc, std::uint32_t slot) {
  while (auto parent = a.parent_of(slot)) {
    if (a.kind_of(*parent) != NodeKind::Text) break;
    slot = *parent;
  }
  bump_text_epoch(a, slot, false);
  a.set_change_flags(slot, note_changed_slot(a, slot) | arena::kChangeText);
  const auto& id = a.engine_key_of(slot);
  if (!doc || !id) return 0;
  EngineKey key = engine_key_word(*id);
  const layout::EngineNode& node = doc->tree.node(key);
  doc->tree.mark_dirty(key);
  if (node.role == doc->tree.rules().layout_role_of(a, slot, node.role_flags)) return 0;
  return update_engine_node(*doc, a, slot, key);
}

float update_engine_node(EngineDocument& doc, Arena& a, std::uint32_t slot, EngineKey key) {
  EngineTree& tree = doc.tree;
  if (kept_as_leaf(a.kind_of(slot))) {
    if (a.kind_of(slot) == NodeKind::TextInput && arena::is_native_text_input(a, slot)) {
      tree.native_leaves[key] = 2;
    } else if (auto it = tree.native_leaves.find(key); it != tree.native_leaves.end() && it->second == 2) {
      tree.native_leaves.erase(it);
      if (tree.native_leaves.empty()) tree.native_leaves.rehash(0);
    }
  }
  update_button_store(doc, a, slot, key, [&](ButtonStore& store, std::uint32_t s, EngineKey k) {
    doc.refresh_button(store, s, k);
  });
  if (doc.store) refresh_button_scope(*doc.store, a, slot);
  invalidate_table_for(tree, a, slot, key);
  if (auto it = tree.default_style_nodes.find(slot); it != tree.default_style_nodes.end())
    set_engine_node_style(doc, it->second, tree.rules().default_style());
  return 0;
}

void set_engine_node_style(EngineDocument& doc, EngineKey key, layout::StyleRef style) {
  EngineTree& tree = doc.tree;
  layout::EngineNode& node = tree.node(key);
  if (arena::layout_style_equal(node.style, style)) return;
  static const arena::LayoutStyle kDefault;
  const arena::LayoutStyle& old_style = node.style ? *node.style : kDefault;
  const arena::LayoutStyle& new_style = style ? *style : kDefault;
  if (doc.store && doc.store->tracks_hidden && old_style.display == arena::EngineDisplay::None &&
      new_style.display != arena::EngineDisplay::None)
    doc.forget_hidden_button(key);
  bool in_place = false;
  if (node.parent && tree.style_changed.contains(key) && tree.measured_sizes.contains(key)) {
    const layout::EngineNode& parent = tree.node(*node.parent);
    std::size_t axis = parent.style ? tree.rules().main_axis(*parent.style) : 0;
    in_place = only_main_size_changed(old_style, new_style, axis);
  }
  if (old_style.display != new_style.display || placement_changed(old_style, new_style)) {
    if (contents_like(new_style.display))
      tree.display_contents.insert(key);
    else
      tree.display_contents.erase(key);
    tree.structure_changed = true;
    if (!tree.text_leaves.contains(key)) {
      tree.parent_relayout.insert(key);
      if (node.parent) tree.relayout_parents.insert(*node.parent);
    }
  }
  clear_engine_cache_entry(tree, key);
  if (in_place) tree.measured_sizes.insert(key);
  set_needs_measure(tree, key, tree.rules().needs_measure(new_style));
  node.style = tree.intern_style(new_style);
  node.layout_class = arena::layout_style_class(*node.style);
  tree.style_changed[key] = 1;
}

void clear_engine_cache_entry(EngineTree& tree, EngineKey key) {
  tree.measured_sizes.erase(key);
  layout::EngineNode& node = tree.node(key);
  if (node.cache.generation == node.generation) node.cache = layout::EngineCacheEntry{0, 0, false, node.generation};
}

void set_needs_measure(EngineTree& tree, EngineKey key, bool flag) {
  layout::EngineNode& node = tree.node(key);
  node.needs_measure = flag;
  auto it = tree.pending_measure.find(key);
  if (flag) {
    if (it != tree.pending_measure.end() && it->second.generation > node.generation) return;
    tree.pending_measure[key] = layout::PendingMeasure{2, std::nullopt, node.generation};
  } else if (it != tree.pending_measure.end() && it->second.generation == node.generation) {
    tree.pending_measure.erase(it);
  }
}

void invalidate_table_for(EngineTree& tree, const Arena& a, std::uint32_t slot, EngineKey key) {
  if (auto table = tree.rules().table_changed_by(tree, a, slot, key)) tree.table_upkeep.insert(*table);
}

}  // namespace kernel::chrome
