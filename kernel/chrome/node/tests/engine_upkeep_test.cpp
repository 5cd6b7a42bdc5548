#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/fault.h"
#include "kernel/chrome/node/engine_upkeep.h"

namespace kernel::chrome {
namespace {

using arena::Arena;
using arena::EngineDisplay;
using arena::LayoutStyle;
using arena::NodeHandle;
using arena::NodeKind;
using layout::StyleRef;

// Roles: 1 for text inputs, 0 otherwise; measured unless hidden; rows lay
// out horizontally; a table slot reported for nodes listed in `tables`.
struct Rules : layout::EngineRules {
  std::unordered_map<std::uint32_t, std::uint32_t> tables;
  std::uint8_t layout_role_of(const Arena& a, std::uint32_t slot, std::uint8_t) const override {
    return a.kind_of(slot) == NodeKind::TextInput ? 1 : 0;
  }
  bool needs_measure(const LayoutStyle& s) const override { return s.display != EngineDisplay::None; }
  std::size_t main_axis(const LayoutStyle& parent) const override { return parent.flex_direction == 0 ? 0 : 1; }
  StyleRef default_style() const override {
    LayoutStyle s;
    s.flex_grow = 1;
    return std::make_shared<const LayoutStyle>(s);
  }
  std::optional<std::uint32_t> table_changed_by(const layout::EngineTree&, const Arena&, std::uint32_t slot,
                                                EngineKey) const override {
    auto it = tables.find(slot);
    return it == tables.end() ? std::nullopt : std::optional(it->second);
  }
};

struct Document : EngineDocument {
  explicit Document(std::shared_ptr<Rules> r) : EngineDocument(r), rules(std::move(r)) {}
  std::shared_ptr<Rules> rules;
  std::vector<EngineKey> refreshed, hidden_reported;
  void refresh_button(ButtonStore&, std::uint32_t, EngineKey key) override { refreshed.push_back(key); }
  void forget_hidden_button(EngineKey key) override { hidden_reported.push_back(key); }
};

StyleRef styled(EngineDisplay display, float width = 0) {
  LayoutStyle s;
  s.display = display;
  s.size[0] = arena::CompactLength::length(width);
  return std::make_shared<const LayoutStyle>(s);
}

struct Fixture {
  Arena a;
  Document doc{std::make_shared<Rules>()};
  // An arena node with an engine node under `parent`.
  std::pair<NodeHandle, EngineKey> node(NodeKind kind, std::optional<EngineKey> parent = std::nullopt,
                                        StyleRef style = styled(EngineDisplay::Block)) {
    NodeHandle h = *a.create_node(kind, 100 + h_count++);
    EngineKey key = doc.tree.insert(std::move(style), h.slot, parent);
    a.set_engine_key(h.slot, morle::EngineNodeId{layout::key_index(key), layout::key_generation(key)});
    return {h, key};
  }
  std::uint32_t h_count = 0;
};

TEST(EngineUpkeep, ATextRunMarksItsTextNode) {
  Fixture f;
  auto [text, text_key] = f.node(NodeKind::Text);
  NodeHandle run = *f.a.create_node(NodeKind::Text, 50);
  (void)f.a.set_children(text, {run});
  EXPECT_EQ(mark_engine_node_dirty(f.a, &f.doc, run.slot), 0.0f);
  EXPECT_TRUE(f.doc.tree.node(text_key).dirty);
  EXPECT_TRUE(f.a.change_flags_of(text.slot) & arena::kChangeText);
  EXPECT_FALSE(f.a.change_flags_of(run.slot) & arena::kChangeText);
  // Without a tree only the marks are made.
  EXPECT_EQ(mark_engine_node_dirty(f.a, nullptr, run.slot), 0.0f);
}

TEST(EngineUpkeep, ARoleChangeUpdatesTheEngineNode) {
  Fixture f;
  auto [input, key] = f.node(NodeKind::TextInput);
  auto [table_cell, cell_key] = f.node(NodeKind::View);
  f.doc.rules->tables[table_cell.slot] = 77;
  f.doc.tree.default_style_nodes[input.slot] = cell_key;
  // The stored role (0) is not the input's (1): the node is updated.
  mark_engine_node_dirty(f.a, &f.doc, input.slot);
  EXPECT_EQ(f.doc.tree.native_leaves.at(key), 2u);
  EXPECT_EQ(f.doc.tree.node(cell_key).style->flex_grow, 1.0f);  // the default style
  EXPECT_TRUE(f.doc.tree.style_changed.contains(cell_key));
  // The role is now stored: nothing further.
  f.doc.tree.node(key).role = 1;
  f.doc.tree.native_leaves.clear();
  mark_engine_node_dirty(f.a, &f.doc, input.slot);
  EXPECT_TRUE(f.doc.tree.native_leaves.empty());
  update_engine_node(f.doc, f.a, table_cell.slot, cell_key);
  EXPECT_EQ(f.doc.tree.table_upkeep, (std::set<std::uint32_t>{77}));
  // An invalid key is a broken invariant.
  std::string message;
  f.a.set_engine_key(input.slot, morle::EngineNodeId{layout::key_index(key), 2});
  EXPECT_FALSE(base::catch_internal_fault([&] { mark_engine_node_dirty(f.a, &f.doc, input.slot); }, message));
  EXPECT_NE(message.find("invalid SlotMap key used"), std::string::npos);
}

TEST(EngineUpkeep, TheSameStyleTwiceChangesNothing) {
  Fixture f;
  auto [parent, parent_key] = f.node(NodeKind::View);
  auto [child, key] = f.node(NodeKind::View, parent_key);
  set_engine_node_style(f.doc, key, styled(EngineDisplay::Block, 10));
  EXPECT_EQ(f.doc.tree.style_changed.at(key), 1u);
  EXPECT_TRUE(f.doc.tree.pending_measure.contains(key));
  f.doc.tree.style_changed.clear();
  f.doc.tree.pending_measure.clear();
  set_engine_node_style(f.doc, key, styled(EngineDisplay::Block, 10));
  EXPECT_TRUE(f.doc.tree.style_changed.empty());
  EXPECT_TRUE(f.doc.tree.pending_measure.empty());
  EXPECT_FALSE(f.doc.tree.structure_changed);
}

TEST(EngineUpkeep, DisplayChangesReachTheParentAndHiddenButtons) {
  Fixture f;
  auto [parent, parent_key] = f.node(NodeKind::View);
  auto [child, key] = f.node(NodeKind::View, parent_key, styled(EngineDisplay::None));
  f.doc.button_store().tracks_hidden = true;
  set_engine_node_style(f.doc, key, styled(EngineDisplay::Flex));
  set_engine_node_style(f.doc, key, styled(EngineDisplay::Flex, 5));
  EXPECT_EQ(f.doc.hidden_reported, std::vector<EngineKey>{key});  // heard once
  EXPECT_TRUE(f.doc.tree.structure_changed);
  EXPECT_TRUE(f.doc.tree.display_contents.contains(key));
  EXPECT_TRUE(f.doc.tree.parent_relayout.contains(key));
  EXPECT_TRUE(f.doc.tree.relayout_parents.contains(parent_key));
  EXPECT_TRUE(f.doc.tree.node(key).needs_measure);
  set_engine_node_style(f.doc, key, styled(EngineDisplay::None));
  EXPECT_FALSE(f.doc.tree.display_contents.contains(key));
  EXPECT_FALSE(f.doc.tree.node(key).needs_measure);
}

TEST(EngineUpkeep, AMainAxisResizeKeepsTheMeasuredSize) {
  Fixture f;
  auto [parent, parent_key] = f.node(NodeKind::View);  // a row: width is its main axis
  auto [child, key] = f.node(NodeKind::View, parent_key, styled(EngineDisplay::Block, 10));
  f.doc.tree.style_changed[key] = 1;
  f.doc.tree.measured_sizes.insert(key);
  set_engine_node_style(f.doc, key, styled(EngineDisplay::Block, 20));
  EXPECT_TRUE(f.doc.tree.measured_sizes.contains(key));
  LayoutStyle taller = *styled(EngineDisplay::Block, 20);
  taller.size[1] = arena::CompactLength::length(5);
  set_engine_node_style(f.doc, key, std::make_shared<const LayoutStyle>(taller));
  EXPECT_FALSE(f.doc.tree.measured_sizes.contains(key));
}

TEST(EngineUpkeep, PendingMeasurementsByGeneration) {
  Fixture f;
  auto [n, key] = f.node(NodeKind::Text);
  layout::EngineNode& node = f.doc.tree.node(key);
  node.cache = {{3, 4}, true, node.generation};
  clear_engine_cache_entry(f.doc.tree, key);
  EXPECT_FALSE(node.cache.valid);
  set_needs_measure(f.doc.tree, key, true);
  EXPECT_EQ(f.doc.tree.pending_measure.at(key).state, 2u);
  // A newer entry is kept; clearing removes only the node's own.
  f.doc.tree.pending_measure[key] = layout::PendingMeasure{1, arena::HostMeasure{1, 1}, node.generation + 2};
  set_needs_measure(f.doc.tree, key, true);
  EXPECT_EQ(f.doc.tree.pending_measure.at(key).state, 1u);
  set_needs_measure(f.doc.tree, key, false);
  EXPECT_TRUE(f.doc.tree.pending_measure.contains(key));
  f.doc.tree.pending_measure[key].generation = node.generation;
  set_needs_measure(f.doc.tree, key, false);
  EXPECT_FALSE(f.doc.tree.pending_measure.contains(key));
  EXPECT_FALSE(node.needs_measure);
}

}  // namespace
}  // namespace kernel::chrome
