#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/fault.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/button_store.h"

namespace kernel::chrome {
namespace {

namespace key = kernel::attributes::key;
using arena::Arena;
using arena::NodeHandle;
using arena::NodeKind;

struct Tree : ButtonTree {
  std::map<EngineKey, std::uint32_t> keys;
  std::vector<EngineKey> dirtied, hidden_forgotten;
  std::optional<std::uint32_t> slot_of_button_key(EngineKey k) const override {
    auto it = keys.find(k);
    return it == keys.end() ? std::nullopt : std::optional(it->second);
  }
  void mark_dirty(EngineKey k) override { dirtied.push_back(k); }
  void forget_hidden_button(EngineKey k) override { hidden_forgotten.push_back(k); }
};

struct Doc {
  Arena a;
  Tree tree;
  NodeHandle list;
  std::vector<NodeHandle> buttons;
  Doc() {
    list = *a.create_node(NodeKind::View, 1);
    (void)a.set_attribute(list, key::accessibilityRole, arena::AttributeValue::text("tablist"));
    a.set_engine_key(list.slot, morle::EngineNodeId{list.slot, 1});
    for (std::uint32_t i = 0; i < 3; ++i) {
      NodeHandle b = *a.create_node(NodeKind::Control, 10 + i);
      (void)a.set_attribute(b, key::type, arena::AttributeValue::text("button"));
      a.set_engine_key(b.slot, morle::EngineNodeId{b.slot, 1});
      buttons.push_back(b);
    }
    (void)a.set_children(list, buttons);
    for (NodeHandle b : buttons) add(b);
  }
  EngineKey key_of(NodeHandle h) const { return engine_key_word(*a.engine_key_of(h.slot)); }
  void add(NodeHandle b) {
    update_button_store(tree, a, b.slot, key_of(b), [&](ButtonStore& s, std::uint32_t slot, EngineKey k) {
      auto& l = s.layout;
      if (!l.record_index.contains(k)) {
        l.record_index[k] = static_cast<std::uint32_t>(l.button_records.size());
        arena::ButtonRecord r;
        r.key = k;
        l.button_records.push_back(std::move(r));
      }
      join_button_scope(s, a, slot, k);
      tree.keys[k] = slot;
    });
  }
};

TEST(ButtonStore, ScopesFromRolesAndTags) {
  Doc d;
  EXPECT_TRUE(is_button_scope(d.a, d.list.slot));
  ButtonScope s = button_scope_of(d.a, d.list.slot);
  EXPECT_EQ(s.role, 2);
  NodeHandle dialog = *d.a.create_node(NodeKind::View, 50);
  (void)d.a.set_attribute(dialog, key::semanticTag, arena::AttributeValue::text("dialog"));
  (void)d.a.set_attribute(dialog, key::toolbarPlacement, arena::AttributeValue::text("bottom"));
  EXPECT_TRUE(is_button_scope(d.a, dialog.slot));
  EXPECT_EQ(button_scope_of(d.a, dialog.slot).element_kind, 3);
  EXPECT_TRUE(button_scope_of(d.a, dialog.slot).bar_placement);
  NodeHandle menu = *d.a.create_node(NodeKind::View, 51);
  (void)d.a.set_attribute(menu, key::accessibilityRole, arena::AttributeValue::text("menu"));
  EXPECT_FALSE(is_button_scope(d.a, menu.slot));
  ASSERT_TRUE(d.tree.store);
  EXPECT_EQ(d.tree.store->scopes.at(d.list.slot).members.size(), 3u);
}

TEST(ButtonStore, RemovingTheMiddleButtonMovesTheLast) {
  Doc d;
  ASSERT_TRUE(remove_button(d.tree, d.key_of(d.buttons[1])));
  const auto& l = d.tree.store->layout;
  ASSERT_EQ(l.button_records.size(), 2u);
  EXPECT_EQ(l.button_records[1].key, d.key_of(d.buttons[2]));
  EXPECT_EQ(l.record_index.at(d.key_of(d.buttons[2])), 1u);
  EXPECT_EQ(l.record_index.at(d.key_of(d.buttons[0])), 0u);
  EXPECT_FALSE(d.tree.store->scopes.at(d.list.slot).members.contains(d.key_of(d.buttons[1])));
  // A key the store does not hold is not an error.
  EXPECT_TRUE(remove_button(d.tree, 0xDEAD));
}

TEST(ButtonStore, LastButtonGoneDropsTheStoreAndTheNextMakesANewOne) {
  Doc d;
  d.tree.store->tracks_hidden = true;
  EXPECT_TRUE(remove_button(d.tree, d.key_of(d.buttons[0])));
  EXPECT_TRUE(remove_button(d.tree, d.key_of(d.buttons[1])));
  EXPECT_FALSE(remove_button(d.tree, d.key_of(d.buttons[2])));
  EXPECT_FALSE(d.tree.store);
  EXPECT_EQ(d.tree.hidden_forgotten.size(), 3u);
  d.add(d.buttons[0]);
  ASSERT_TRUE(d.tree.store);
  EXPECT_EQ(d.tree.store->layout.button_records.size(), 1u);
}

TEST(ButtonStore, RoleChangeMarksEachButtonOnceAtLevelOne) {
  Doc d;
  (void)d.a.set_attribute(d.list, key::accessibilityRole, arena::AttributeValue::text("radiogroup"));
  refresh_button_scope(*d.tree.store, d.a, d.list.slot);
  const auto& levels = d.tree.store->layout.dirty_levels;
  EXPECT_EQ(levels.size(), 3u);
  for (NodeHandle b : d.buttons) EXPECT_EQ(levels.at(d.key_of(b)), 1u);
  EXPECT_EQ(d.tree.store->scopes.at(d.list.slot).scope.role, 3);
  // A higher level already asked for is kept.
  d.tree.store->layout.dirty_levels[d.key_of(d.buttons[0])] = 2;
  refresh_button_scope(*d.tree.store, d.a, d.list.slot);
  EXPECT_EQ(levels.at(d.key_of(d.buttons[0])), 2u);
}

TEST(ButtonStore, LevelsOnlyRise) {
  ButtonStore s;
  mark_button_for_layout(s, 7, 2);
  mark_button_for_layout(s, 7, 1);
  EXPECT_EQ(s.layout.dirty_levels.at(7), 2u);
  mark_button_for_layout(s, 7, 3);
  EXPECT_EQ(s.layout.dirty_levels.at(7), 3u);
}

TEST(ButtonStore, EnclosingButtonsAndScopesAreMarkedFromAChild) {
  Doc d;
  NodeHandle label = *d.a.create_node(NodeKind::Text, 60);
  (void)d.a.set_children(d.buttons[0], {label});
  mark_enclosing_buttons(*d.tree.store, d.a, label.slot);
  const auto& levels = d.tree.store->layout.dirty_levels;
  EXPECT_EQ(levels.size(), 3u);  // the button itself, then the tablist's members
}

TEST(ButtonStore, ANodeThatStopsBeingAButtonLeaves) {
  Doc d;
  EngineKey k = d.key_of(d.buttons[0]);
  (void)d.a.set_attribute(d.buttons[0], key::type, arena::AttributeValue::text("text"));
  update_button_store(d.tree, d.a, d.buttons[0].slot, k, [](ButtonStore&, std::uint32_t, EngineKey) {
    FAIL() << "not a button any more";
  });
  ASSERT_TRUE(d.tree.store);
  EXPECT_EQ(d.tree.store->removed_nodes, std::vector<std::uint32_t>{d.buttons[0].slot});
  EXPECT_EQ(d.tree.dirtied, std::vector<EngineKey>{k});
  EXPECT_FALSE(d.tree.store->layout.record_index.contains(k));
  // The store outlives its last button while removed nodes wait.
  (void)remove_button(d.tree, d.key_of(d.buttons[1]));
  d.tree.store->removed_nodes.push_back(99);
  EXPECT_TRUE(remove_button(d.tree, d.key_of(d.buttons[2])));
  EXPECT_TRUE(d.tree.store);
  EXPECT_FALSE(d.tree.store->has_buttons());
}

}  // namespace
}  // namespace kernel::chrome

namespace kernel::chrome {
namespace {

TEST(ButtonStore, AMovedRecordWithoutAnIndexEntryIsAnInternalFault) {
  Doc d;
  // Break the store: the last record's key loses its index entry.
  d.tree.store->layout.record_index.erase(d.key_of(d.buttons[2]));
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault([&] { (void)remove_button(d.tree, d.key_of(d.buttons[0])); }, message));
  EXPECT_NE(message.find(kButtonRecordIndex), std::string::npos) << message;
}

}  // namespace
}  // namespace kernel::chrome
