#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/fault.h"
#include "kernel/layout/engine_tree.h"

namespace kernel::layout {
namespace {

struct Rules : EngineRules {
  std::uint8_t layout_role_of(const arena::Arena&, std::uint32_t, std::uint8_t) const override { return 0; }
  bool needs_measure(const arena::LayoutStyle&) const override { return false; }
  std::size_t main_axis(const arena::LayoutStyle&) const override { return 0; }
  StyleRef default_style() const override { return std::make_shared<const arena::LayoutStyle>(); }
  std::optional<std::uint32_t> table_changed_by(const EngineTree&, const arena::Arena&, std::uint32_t,
                                                EngineKey) const override {
    return std::nullopt;
  }
};

TEST(EngineTree, KeysStylesAndDirtyMarks) {
  EngineTree tree(std::make_shared<Rules>());
  arena::LayoutStyle flex;
  flex.display = arena::EngineDisplay::Flex;
  EngineKey root = tree.insert(std::make_shared<const arena::LayoutStyle>(flex), 0);
  EngineKey child = tree.insert(std::make_shared<const arena::LayoutStyle>(flex), 1, root);
  EngineKey other = tree.insert(std::make_shared<const arena::LayoutStyle>(), 2, root);
  // Equal styles are one shared copy.
  EXPECT_EQ(tree.node(root).style, tree.node(child).style);
  EXPECT_NE(tree.node(root).style, tree.node(other).style);
  EXPECT_EQ(tree.slot_of(child), 1u);
  EXPECT_FALSE(tree.slot_of(make_engine_key(9, 1)));
  // A key matches its node's generation with the lowest bit set.
  EXPECT_TRUE(tree.valid(make_engine_key(key_index(child), 0)));
  EXPECT_FALSE(tree.valid(make_engine_key(key_index(child), 2)));
  EXPECT_FALSE(tree.valid(make_engine_key(7, 1)));
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault([&] { (void)tree.node(make_engine_key(7, 1)); }, message));
  EXPECT_NE(message.find("invalid SlotMap key used"), std::string::npos);
  tree.mark_dirty(child);
  EXPECT_TRUE(tree.node(child).dirty);
  EXPECT_TRUE(tree.node(root).dirty);
  EXPECT_FALSE(tree.node(other).dirty);
}

}  // namespace
}  // namespace kernel::layout
