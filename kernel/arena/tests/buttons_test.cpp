#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/fault.h"
#include "kernel/arena/buttons.h"

namespace kernel::arena {
namespace {

struct Tree {
  Arena a;
  NodeHandle root, group, button, other;
  Tree() {
    root = *a.create_node(NodeKind::View, 1);
    group = *a.create_node(NodeKind::View, 2);
    button = *a.create_node(NodeKind::Control, 3);
    other = *a.create_node(NodeKind::View, 4);
    (void)a.set_children(root, {group, other});
    (void)a.set_children(group, {button});
  }
};

TEST(ButtonIndex, RegistrationAndMoves) {
  Tree t;
  ButtonLayoutState s;
  register_button_key(s, t.a, t.button.slot, 100);
  EXPECT_EQ(s.dirty_levels.at(100), 2u);
  for (std::uint32_t n : {t.button.slot, t.group.slot, t.root.slot})
    EXPECT_TRUE(s.group_index.at(n).keys.contains(100)) << n;
  auto before = s.group_index.size();
  register_button_key(s, t.a, t.button.slot, 100);  // twice: nothing changes
  EXPECT_EQ(s.group_index.size(), before);

  // The group moves under `other`; the next registration re-homes its keys.
  (void)t.a.set_children(t.root, {t.other});
  (void)t.a.set_children(t.other, {t.group});
  s.dirty_levels.clear();
  NodeHandle second = *t.a.create_node(NodeKind::Control, 5);
  std::vector<NodeHandle> kids{t.button, second};
  (void)t.a.set_children(t.group, kids);
  register_button_key(s, t.a, second.slot, 200);
  EXPECT_EQ(s.dirty_levels.at(100), 1u);
  EXPECT_EQ(s.dirty_levels.at(200), 2u);
  EXPECT_TRUE(s.group_index.at(t.other.slot).keys.contains(100));
  EXPECT_TRUE(s.group_index.at(t.root.slot).keys.contains(100));

  remove_keys_up_chain(s, second.slot, {200});
  EXPECT_FALSE(s.group_index.contains(second.slot));
  EXPECT_EQ(s.group_index.at(t.group.slot).keys, (std::set<EngineKey>{100}));
}

TEST(ButtonIndex, ParkedScopes) {
  ButtonLayoutState s;
  park_member(s, 1, 10, 3);
  park_member(s, 2, 20, 1);
  park_member(s, 2, 21, 5);
  // Unparking scope 1's last member removes it; scope 2 moves into its place.
  EXPECT_EQ(unpark_member(s, 10), std::pair(true, 3u));
  EXPECT_FALSE(s.scope_index.contains(1));
  EXPECT_EQ(s.scope_index.at(2), 0u);
  EXPECT_FALSE(unpark_member(s, 99).first);
  remove_parked_scope(s, 2);
  EXPECT_EQ(s.dirty_levels.at(20), 1u);
  EXPECT_EQ(s.dirty_levels.at(21), 5u);  // its own level, not 1
  EXPECT_TRUE(s.parked_members.empty());
}

class TableHook : public ButtonMeasureHook {
 public:
  const Arena* arena = nullptr;
  ButtonAnswer answer{40, 20, 0};
  int calls = 0;
  bool reentry_refused = false;
  std::optional<ButtonAnswer> measure(const ButtonRecord&, const ButtonRequest&) override {
    ++calls;
    // A callback that tries to call back into the kernel is refused.
    if (arena) reentry_refused = !BusyGuard(*arena).entered();
    return answer;
  }
};

TEST(ButtonRecords, RefreshAnswersAndRefusals) {
  Tree t;
  ButtonLayoutState s;
  register_button_key(s, t.a, t.button.slot, 100);
  TableHook hook;
  hook.arena = &t.a;
  std::vector<EngineKey> dirtied;
  auto mark = [&](EngineKey k) { dirtied.push_back(k); };
  auto inputs = std::make_shared<int>(1);
  ASSERT_TRUE(refresh_button_record(s, t.a, hook, 100, t.button.slot, 99, inputs, mark));
  ASSERT_EQ(s.button_records.size(), 1u);
  EXPECT_EQ(s.record_index.at(100), 0u);
  EXPECT_EQ(s.button_records[0].request_kind, 0);
  EXPECT_EQ(s.button_records[0].request_value, 0.0f);
  EXPECT_TRUE(s.button_records[0].measured);
  EXPECT_TRUE(hook.reentry_refused);
  EXPECT_FALSE(t.a.busy());
  EXPECT_EQ(dirtied, (std::vector<EngineKey>{100}));

  // A measured record answers only its own request again.
  hook.calls = 0;
  ASSERT_TRUE(refresh_button_record(s, t.a, hook, 100, t.button.slot, 0, nullptr, mark));
  EXPECT_EQ(hook.calls, 1);

  for (float bad : {std::numeric_limits<float>::infinity(), std::nanf(""), -1.0f}) {
    hook.answer = {bad, 10, 0};
    auto r = refresh_button_record(s, t.a, hook, 100, t.button.slot, 0, nullptr, mark);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().external_id, 3u);
    EXPECT_FALSE(t.a.busy());
  }
}

}  // namespace
}  // namespace kernel::arena

namespace kernel::arena {
namespace {

struct FakeTree : ScratchEngineTree {
  std::vector<std::shared_ptr<const LayoutStyle>> styles;
  std::vector<std::vector<EngineKey>> children;
  std::optional<morle::SpaceLimit> computed_width;
  bool lose_child = false;
  EngineKey insert(std::shared_ptr<const LayoutStyle> style) override {
    styles.push_back(std::move(style));
    children.emplace_back();
    return styles.size() - 1;
  }
  void set_children(EngineKey parent, const std::vector<EngineKey>& c) override { children[parent] = c; }
  void compute(EngineKey, morle::SpaceLimit w, morle::SpaceLimit) override { computed_width = w; }
  std::optional<ScratchLayout> layout_of(EngineKey key) const override {
    if (lose_child || key >= styles.size() || styles[key] != default_item_style()) return std::nullopt;
    return ScratchLayout{30, 12, {5, 6}};
  }
};

TEST(ScratchTree, DefaultItemPlacedInsideTheContentBox) {
  auto style = std::make_shared<LayoutStyle>();
  style->display = EngineDisplay::Grid;
  style->padding[0] = CompactLength::percent(0.1f);  // 10% of 200
  style->border[0] = CompactLength::length(2);
  style->padding[2] = CompactLength::length(4);
  style->border[2] = CompactLength::length(1);
  FakeTree tree;
  ScratchPlacement p = measure_leaf_in_scratch_tree(style, {morle::SpaceLimit::Bounded, 200},
                                                    {morle::SpaceLimit::MaxContentProbe, 0}, tree);
  EXPECT_EQ(p.x, 30 - 20 - 2);
  EXPECT_EQ(p.y, 12 - 4 - 1);
  EXPECT_EQ(p.further[0], 5);
  EXPECT_EQ(p.further[1], 6);
  EXPECT_EQ(p.root.style, style);
  ASSERT_EQ(tree.styles.size(), 2u);
  EXPECT_EQ(tree.styles[0], default_item_style());
  EXPECT_EQ(tree.children[1], std::vector<EngineKey>{0});
  // A width that is not definite resolves percentages against 0.
  ScratchPlacement probe = measure_leaf_in_scratch_tree(style, {morle::SpaceLimit::MinContentProbe, 0},
                                                        {morle::SpaceLimit::MaxContentProbe, 0}, tree);
  EXPECT_EQ(probe.x, 30 - 0 - 2);
}

TEST(ScratchTree, UnexpectedFormsAndLostKeysAreInternalFaults) {
  auto style = std::make_shared<LayoutStyle>();
  style->padding[0] = CompactLength::automatic();
  FakeTree tree;
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault(
      [&] { (void)measure_leaf_in_scratch_tree(style, {}, {}, tree); }, message));
  EXPECT_NE(message.find(kUnexpectedInsetForm), std::string::npos);
  auto plain = std::make_shared<LayoutStyle>();
  tree.lose_child = true;
  EXPECT_FALSE(base::catch_internal_fault(
      [&] { (void)measure_leaf_in_scratch_tree(plain, {}, {}, tree); }, message));
  EXPECT_NE(message.find(kScratchStaleKey), std::string::npos);
}

}  // namespace
}  // namespace kernel::arena
