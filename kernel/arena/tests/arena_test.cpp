#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/fault.h"
#include "kernel/arena/arena.h"

namespace kernel::arena {
namespace {

NodeHandle make(Arena& a, NodeKind kind, std::uint32_t id) {
  auto h = a.create_node(kind, id);
  EXPECT_TRUE(h.has_value());
  return h.value_or(NodeHandle{});
}

TEST(ArenaHandles, ValidationTable) {
  Arena a;
  NodeHandle live = make(a, NodeKind::View, 10);
  NodeHandle freed = make(a, NodeKind::Text, 11);
  ASSERT_TRUE(a.destroy_node(freed).has_value());
  NodeHandle reused = make(a, NodeKind::Image, 12);  // takes the freed slot
  ASSERT_EQ(reused.slot, freed.slot);

  struct Case {
    const char* name;
    NodeHandle handle;
    bool valid;
  } cases[] = {
      {"live", live, true},
      {"reused slot, new generation", reused, true},
      {"freed then reused: old generation", freed, false},
      {"generation one ahead", {live.slot, live.generation + 1}, false},
      {"generation zero", {live.slot, 0}, false},
      {"slot past every table", {99, 1}, false},
      {"largest slot", {0xFFFFFFFFu, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a.handle_is_valid(c.handle), c.valid) << c.name;
    EXPECT_EQ(a.node_record(c.handle).has_value(), c.valid) << c.name;
  }
  // Every write through a stale handle is refused and changes nothing.
  EXPECT_EQ(a.set_attribute(freed, 0, AttributeValue::text("x")).error(), kDeadId);
  EXPECT_EQ(a.clear_attribute(freed, 0).error(), kDeadId);
  EXPECT_EQ(a.destroy_node(freed).error(), kDeadId);
  EXPECT_EQ(a.set_children(freed, {}).error(), kDeadId);
  EXPECT_EQ(a.set_children(live, {freed}).error(), kDeadId);
  EXPECT_EQ(a.set_style(freed, nullptr).error(), kDeadId);
  EXPECT_EQ(a.live_count(), 2u);
  EXPECT_TRUE(a.attributes_of(reused.slot).empty());
}

TEST(ArenaHandles, SlotsAndGenerationsFollowCreationAndDestruction) {
  Arena a;
  NodeHandle first = make(a, NodeKind::View, 1);
  EXPECT_EQ(first, (NodeHandle{0, 1}));
  ASSERT_TRUE(a.destroy_node(first).has_value());
  EXPECT_FALSE(a.handle_is_valid(first));
  NodeHandle second = make(a, NodeKind::View, 2);
  EXPECT_EQ(second, (NodeHandle{0, 2}));

  // Destroyed A then B: reused B then A.
  NodeHandle x = make(a, NodeKind::View, 3), y = make(a, NodeKind::View, 4);
  ASSERT_TRUE(a.destroy_node(x).has_value());
  ASSERT_TRUE(a.destroy_node(y).has_value());
  EXPECT_EQ(make(a, NodeKind::View, 5).slot, y.slot);
  EXPECT_EQ(make(a, NodeKind::View, 6).slot, x.slot);
}

TEST(ArenaHandles, ASpentGenerationRetiresTheSlotInsteadOfWrapping) {
  Arena a;
  NodeHandle old = make(a, NodeKind::View, 1);
  ASSERT_TRUE(a.destroy_node(old).has_value());
  a.set_free_slot_generation_for_test(old.slot, 0xFFFFFFFEu);
  NodeHandle last = make(a, NodeKind::View, 2);
  EXPECT_EQ(last, (NodeHandle{old.slot, 0xFFFFFFFFu}));
  ASSERT_TRUE(a.destroy_node(last).has_value());
  EXPECT_EQ(a.retired_slot_count(), 1u);
  EXPECT_TRUE(a.free_slots().empty());
  // The next node takes a new slot: no handle of the old slot, generation 1
  // included, ever becomes valid again.
  NodeHandle next = make(a, NodeKind::View, 3);
  EXPECT_NE(next.slot, old.slot);
  EXPECT_EQ(next.generation, 1u);
  for (std::uint32_t g : {1u, 2u, 0xFFFFFFFEu, 0xFFFFFFFFu})
    EXPECT_FALSE(a.handle_is_valid({old.slot, g})) << g;
}

TEST(ArenaHandles, CreationRefusesAnIdThatNamesALiveNode) {
  Arena a;
  NodeHandle h = make(a, NodeKind::View, 7);
  auto again = a.create_node(NodeKind::Text, 7);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(a.handle_of_external_id(7), h);
  EXPECT_EQ(a.live_count(), 1u);
}

TEST(ArenaTree, RowsNameTheParentByExternalId) {
  Arena a;
  NodeHandle root = make(a, NodeKind::View, 100);
  NodeHandle child = make(a, NodeKind::Text, 200);
  ASSERT_TRUE(a.set_children(root, {child}).has_value());
  a.set_rect(child.slot, {1, 2, 3, 4});
  NodeRow r = *a.node_record(root);
  EXPECT_FALSE(r.parent_external_id.has_value());
  EXPECT_EQ(r.external_id, 100u);
  NodeRow c = *a.node_record(child);
  EXPECT_EQ(c.parent_external_id, 100u);
  EXPECT_EQ(c.kind, NodeKind::Text);
  EXPECT_EQ(c.handle, child);
  EXPECT_EQ(c.index, child.slot);
  EXPECT_EQ(c.rect, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(c.arena, &a);
}

std::vector<std::uint32_t> kids(const Arena& a, NodeHandle h) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c : a.children_of(h.slot)) out.push_back(c);
  return out;
}

TEST(ArenaTree, ChildWalkSkipsChildrenThatMovedAway) {
  Arena a;
  NodeHandle p = make(a, NodeKind::View, 1), q = make(a, NodeKind::View, 2);
  NodeHandle c1 = make(a, NodeKind::View, 3), c2 = make(a, NodeKind::View, 4),
             c3 = make(a, NodeKind::View, 5);
  ASSERT_TRUE(a.set_children(p, {c1, c2, c3}).has_value());
  ASSERT_TRUE(a.set_children(q, {c2}).has_value());
  // p's raw list still holds c2, but the walk only yields its own children.
  EXPECT_EQ(a.raw_children_of(p.slot).size(), 3u);
  EXPECT_EQ(kids(a, p), (std::vector<std::uint32_t>{c1.slot, c3.slot}));
  a.compact_children(p.slot);
  EXPECT_EQ(a.raw_children_of(p.slot), (std::vector<std::uint32_t>{c1.slot, c3.slot}));
  EXPECT_EQ(a.child_index_of(c3.slot), 1u);
  // Destroying p takes c1 and c3 but not c2, which q holds now.
  ASSERT_TRUE(a.destroy_node(p).has_value());
  EXPECT_FALSE(a.handle_is_valid(c1));
  EXPECT_FALSE(a.handle_is_valid(c3));
  EXPECT_TRUE(a.handle_is_valid(c2));
  EXPECT_EQ(kids(a, q), (std::vector<std::uint32_t>{c2.slot}));
}

TEST(ArenaTree, ADestroyedChildLeavesItsParentsList) {
  Arena a;
  NodeHandle p = make(a, NodeKind::View, 1), c = make(a, NodeKind::View, 2);
  ASSERT_TRUE(a.set_children(p, {c}).has_value());
  ASSERT_TRUE(a.destroy_node(c).has_value());
  // The slot comes back for a new node that is not p's child.
  NodeHandle n = make(a, NodeKind::View, 3);
  ASSERT_EQ(n.slot, c.slot);
  ASSERT_TRUE(a.set_children(n, {}).has_value());
  EXPECT_TRUE(kids(a, p).empty());
  EXPECT_TRUE(a.raw_children_of(p.slot).empty());
}

TEST(ArenaTree, ChildListsThatWouldMakeACycleOrRepeatAreRefused) {
  Arena a;
  NodeHandle r = make(a, NodeKind::View, 1), m = make(a, NodeKind::View, 2),
             l = make(a, NodeKind::View, 3);
  ASSERT_TRUE(a.set_children(r, {m}).has_value());
  ASSERT_TRUE(a.set_children(m, {l}).has_value());
  EXPECT_FALSE(a.set_children(l, {r}).has_value());
  EXPECT_FALSE(a.set_children(m, {m}).has_value());
  EXPECT_FALSE(a.set_children(r, {l, l}).has_value());
  EXPECT_EQ(kids(a, r), (std::vector<std::uint32_t>{m.slot}));
  EXPECT_EQ(kids(a, m), (std::vector<std::uint32_t>{l.slot}));
}

TEST(ArenaCounts, KindsAttributesAndSetsFollowLiveNodes) {
  Arena a;
  EXPECT_EQ(a.kind_count(NodeKind::SvgFe), 0u);  // past the counter list
  NodeHandle r = make(a, NodeKind::View, 1), t = make(a, NodeKind::Text, 2);
  ASSERT_TRUE(a.set_children(r, {t}).has_value());
  ASSERT_TRUE(a.set_attribute(t, 45, AttributeValue::text("auto")).has_value());
  ASSERT_TRUE(a.set_attribute(t, 45, AttributeValue::text("manual")).has_value());
  ASSERT_TRUE(a.set_attribute(r, 45, AttributeValue::boolean(true)).has_value());
  EXPECT_EQ(a.attribute_count(45), 2u);
  a.set_mark(t.slot, true);
  a.bar_nodes.insert(t.slot);
  EXPECT_EQ(a.kind_count(NodeKind::Text), 1u);
  EXPECT_TRUE(a.dirty.contains(t.slot));
  ASSERT_TRUE(a.destroy_node(r).has_value());
  EXPECT_EQ(a.live_count(), 0u);
  EXPECT_EQ(a.kind_count(NodeKind::Text), 0u);
  EXPECT_EQ(a.kind_count(NodeKind::View), 0u);
  EXPECT_EQ(a.attribute_count(45), 0u);
  EXPECT_TRUE(a.marked_nodes.empty());
  EXPECT_EQ(a.bar_nodes.count(), 0u);
  EXPECT_EQ(a.dirty.count(), 0u);
  EXPECT_FALSE(a.handle_of_external_id(2).has_value());
  EXPECT_EQ(a.free_slots().size(), 2u);
}

TEST(ArenaCounts, FreshAndClearedValues) {
  Arena a;
  NodeHandle h = make(a, NodeKind::View, 1);
  EXPECT_EQ(a.node_flags_of(h.slot), kFlagFresh);
  EXPECT_EQ(&a.style_of(h.slot), a.empty_style().get());
  a.set_engine_key(h.slot, morle::EngineNodeId{4, 1});
  a.set_content_size(h.slot, {3, 4, 1, 0});
  ASSERT_TRUE(a.destroy_node(h).has_value());
  EXPECT_EQ(a.node_flags_of(h.slot), 0u);
  EXPECT_FALSE(a.engine_key_of(h.slot).has_value());
  EXPECT_EQ(a.content_size_of(h.slot), ContentSize{});
  EXPECT_EQ(a.kind_of(h.slot), NodeKind::View);  // kept
}

TEST(ArenaReads, ASlotPastTheTablesIsAnInternalFault) {
  Arena a;
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault([&] { (void)a.kind_of(3); }, message));
  EXPECT_NE(message.find("arena slot past its tables"), std::string::npos);
}

TEST(ArenaAttributes, LookupsAndEquality) {
  AttributeList empty;
  EXPECT_EQ(find_attribute(empty, 0), nullptr);
  AttributeList one;
  one.set(33, AttributeValue::text("dialog"));
  EXPECT_NE(find_attribute(one, 33), nullptr);
  for (AttributeKey k : {0, 32, 34, 394}) EXPECT_EQ(find_attribute(one, k), nullptr) << k;

  AttributeList many;
  for (AttributeKey k : {200, 3, 45, 21, 394, 0}) many.set(k, AttributeValue::integer(k));
  for (AttributeKey k : {0, 3, 21, 45, 200, 394}) {
    const AttributeValue* v = find_attribute(many, k);
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(v->as_int(), k);
  }
  for (AttributeKey k : {1, 22, 199, 393}) EXPECT_EQ(find_attribute(many, k), nullptr) << k;

  std::string long_text(40, 'x');
  EXPECT_EQ(AttributeValue::text(long_text), AttributeValue::text(long_text));
  EXPECT_EQ(AttributeValue::text("menu"), AttributeValue::static_text("menu"));
  EXPECT_EQ(AttributeValue::text(std::string(23, 'y')).tag(), 23);
  EXPECT_EQ(AttributeValue::text(std::string(24, 'y')).tag(), AttributeValue::Shared);
  EXPECT_FALSE(AttributeValue::text("1") == AttributeValue::integer(1));
  EXPECT_FALSE(AttributeValue::text("") == AttributeValue::boolean(false));
  EXPECT_FALSE(AttributeValue::number(NAN) == AttributeValue::number(NAN));
  EXPECT_FALSE(AttributeValue::boolean(true) == AttributeValue::integer(1));
  EXPECT_FALSE(AttributeValue::text("Menu") == AttributeValue::text("menu"));
  EXPECT_EQ(attribute_text(many, 3), std::nullopt);  // not a text
  many.set(5, AttributeValue::boolean(true));
  EXPECT_TRUE(attribute_is_true(many, 5));
  EXPECT_FALSE(attribute_is_true(many, 3));
}

TEST(ArenaReentry, ANestedKernelCallIsRefused) {
  Arena a;
  {
    BusyGuard outer(a);
    ASSERT_TRUE(outer.entered());
    // A host callback made during the call tries to enter again.
    BusyGuard inner(a);
    EXPECT_FALSE(inner.entered());
    EXPECT_TRUE(a.busy());
  }
  EXPECT_FALSE(a.busy());
  BusyGuard later(a);
  EXPECT_TRUE(later.entered());
}

TEST(ArenaKinds, NamesAndRanges) {
  EXPECT_EQ(node_kind_name(0), "View");
  EXPECT_EQ(node_kind_name(13), "Head");
  EXPECT_EQ(node_kind_name(37), "SvgFe");
  EXPECT_EQ(node_kind_name(38), "");
  std::size_t total = 0;
  for (unsigned k = 0; k < kNodeKindCount; ++k) total += node_kind_name(k).size();
  EXPECT_EQ(total, 312u);  // the run-together name text
  EXPECT_TRUE(is_box_kind(NodeKind::Head));
  EXPECT_TRUE(is_svg_inner_kind(NodeKind::SvgGroup));
  EXPECT_TRUE(is_scrolling_kind(NodeKind::List));
  EXPECT_FALSE(node_kind_from_byte(38).has_value());
}

}  // namespace
}  // namespace kernel::arena
