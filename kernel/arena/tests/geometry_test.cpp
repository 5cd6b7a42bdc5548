#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "kernel/arena/extents.h"
#include "kernel/arena/geometry.h"
#include "kernel/style/calc_parse.h"
#include "kernel/style/parser.h"

namespace kernel::arena {
namespace {

namespace prop = kernel::style::prop;
using style::StyleInput;

std::shared_ptr<style::StyleRecord> record(
    std::initializer_list<std::pair<style::PropertyId, StyleInput>> decls) {
  auto r = std::make_shared<style::StyleRecord>();
  for (const auto& [p, in] : decls) EXPECT_TRUE(style::parse_style_value(*r, p, in).has_value()) << p;
  return r;
}

TEST(CalcTermOrder, NumbersPercentagesThenUnitsByName) {
  using style::CalcNode;
  using style::CalcUnit;
  std::vector<CalcNode> terms = {CalcNode::leaf(10, CalcUnit::Px), CalcNode::leaf(2, CalcUnit::Rem),
                                 CalcNode::leaf(5, CalcUnit::Percent), CalcNode::leaf(3, CalcUnit::Number)};
  std::stable_sort(terms.begin(), terms.end(), calc_term_precedes);
  EXPECT_EQ(terms[0].unit, CalcUnit::Number);
  EXPECT_EQ(terms[1].unit, CalcUnit::Percent);
  EXPECT_EQ(terms[2].unit, CalcUnit::Px);
  EXPECT_EQ(terms[3].unit, CalcUnit::Rem);
  EXPECT_TRUE(calc_term_precedes(CalcNode::leaf(1, CalcUnit::Vh), CalcNode::leaf(1, CalcUnit::Vmax)));
  EXPECT_TRUE(calc_term_precedes(CalcNode::leaf(1, CalcUnit::Cqi), CalcNode::leaf(1, CalcUnit::Cqmin)));
  EXPECT_FALSE(calc_term_precedes(CalcNode::leaf(1, CalcUnit::Px), CalcNode::leaf(2, CalcUnit::Px)));
}

TEST(TryTactics, ParseAndWrite) {
  EXPECT_EQ(parse_try_tactics("  None "), TryTactics{});
  EXPECT_EQ(parse_try_tactics("none"), TryTactics{});
  EXPECT_FALSE(parse_try_tactics("flip-block flip-block"));
  EXPECT_FALSE(parse_try_tactics("flip-block,"));
  EXPECT_FALSE(parse_try_tactics("flip-sideways"));
  auto two = parse_try_tactics("FLIP-INLINE flip-start, flip-block");
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (TryTactics{{TryTactic::FlipInline, TryTactic::FlipStart}, {TryTactic::FlipBlock}}));
  EXPECT_EQ(write_try_tactics(*two), "flip-inline flip-start, flip-block");
  EXPECT_EQ(write_try_tactics({}), "none");
}

TEST(ChildOrder, StableByOrderValue) {
  Arena a;
  std::vector<std::uint32_t> slots;
  for (int order : {1, 0, 1, -1}) {
    NodeHandle h = *a.create_node(NodeKind::View, static_cast<std::uint32_t>(slots.size() + 1));
    (void)a.set_style(h, record({{prop::order, StyleInput::number(order)}}));
    slots.push_back(h.slot);
  }
  std::vector<std::uint32_t> sorted = slots;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return order_precedes(a, x, y); });
  EXPECT_EQ(sorted, (std::vector<std::uint32_t>{slots[3], slots[1], slots[0], slots[2]}));
}

TEST(TransformMatrices, QuarterTurnsAndDegenerateLists) {
  using T = style::TransformItem;
  EXPECT_EQ(transform_function_matrix(T{T::Rotate, 90}), (Matrix2D{0, 1, -1, 0, 0, 0}));
  EXPECT_EQ(transform_function_matrix(T{T::Rotate, -90}), transform_function_matrix(T{T::Rotate, 270}));
  EXPECT_TRUE(transform_list_degenerate({T{T::Skew, 30, 60}}));
  EXPECT_FALSE(transform_list_degenerate({T{T::Skew, 90, 0}}));
  EXPECT_TRUE(transform_list_degenerate({T{T::Scale, 0, 1}}));
  EXPECT_FALSE(transform_list_degenerate({T{T::Translate, 3, 4}, T{T::Scale, 2, 2}}));
  ResolvedPosition p = resolve_position_pair(style::StyleLength::percent(50), style::StyleLength::px(4),
                                             Rect{10, 20, 100, 40});
  EXPECT_EQ(p.x, 60);
  EXPECT_EQ(p.y, 24);
}

struct Scene {
  Arena a;
  std::uint32_t next = 1;
  NodeHandle add(Rect r, std::shared_ptr<style::StyleRecord> s = nullptr, NodeKind k = NodeKind::View) {
    NodeHandle h = *a.create_node(k, next++);
    a.set_rect(h.slot, r);
    if (s) (void)a.set_style(h, s);
    return h;
  }
};

TEST(SubtreeExtents, UntransformedSubtreesNeedNoWalk) {
  Scene s;
  NodeHandle root = s.add({0, 0, 100, 100});
  NodeHandle child = s.add({0, 0, 300, 10});
  (void)s.a.set_children(root, {child});
  EXPECT_FALSE(node_visual_bounds(s.a, root, false));
  EXPECT_FALSE(node_visual_bounds(s.a, NodeHandle{99, 1}, false));
  // translate declared, even as 0: the walk runs, and the wide child shows.
  (void)s.a.set_style(root, record({{prop::translate, StyleInput::vec2(0, 0)}}));
  auto b = node_visual_bounds(s.a, root, false);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (VisualBounds{0, 0, 300, 100}));
}

TEST(SubtreeExtents, AbsoluteFixedAndClippedDescendants) {
  Scene s;
  auto relative = record({{prop::position_type, StyleInput::text("relative")}});
  NodeHandle root = s.add({0, 0, 100, 100}, relative);
  NodeHandle mid = s.add({10, 10, 20, 20});  // static
  NodeHandle abs = s.add({-50, 0, 10, 10}, record({{prop::position_type, StyleInput::text("absolute")}}));
  NodeHandle fixed = s.add({0, 500, 10, 10}, record({{prop::position_type, StyleInput::text("fixed")}}));
  (void)s.a.set_children(root, {mid});
  (void)s.a.set_children(mid, {abs, fixed});
  Bounds b = subtree_extent(s.a, root.slot, false);
  // The absolute child counts in the root's region (its coordinates as laid
  // out, relative to the root), the fixed one nowhere.
  EXPECT_EQ(b, Bounds::of(-50, 0, 100, 100));

  Scene clip;
  NodeHandle r2 = clip.add({0, 0, 100, 100});
  NodeHandle hidden = clip.add({0, 0, 50, 50}, record({{prop::overflow_x, StyleInput::text("hidden")},
                                                      {prop::overflow_y, StyleInput::text("hidden")}}));
  NodeHandle wide = clip.add({0, 0, 400, 400});
  NodeHandle column = clip.add({60, 0, 20, 20}, record({{prop::overflow_x, StyleInput::text("clip")}}));
  NodeHandle tall = clip.add({0, 0, 400, 300});
  (void)clip.a.set_children(r2, {hidden, column});
  (void)clip.a.set_children(hidden, {wide});
  (void)clip.a.set_children(column, {tall});
  // The hidden child clips both axes; the clip-x column still grows down.
  EXPECT_EQ(subtree_extent(clip.a, r2.slot, false), Bounds::of(0, 0, 100, 300));
}

TEST(SubtreeExtents, DegenerateTransformsAndZeroWidths) {
  Scene s;
  NodeHandle root = s.add({0, 0, 10, 10});
  NodeHandle flat = s.add({0, 0, 50, 50}, record({{prop::scale, StyleInput::vec2(0, 1)}}));
  NodeHandle inner = s.add({0, 0, 500, 500});
  NodeHandle zero = s.add({0, 0, 0, 900});
  (void)s.a.set_children(root, {flat, zero});
  (void)s.a.set_children(flat, {inner});
  EXPECT_EQ(subtree_extent(s.a, root.slot, false), Bounds::of(0, 0, 10, 10));
}

TEST(SubtreeExtents, ScrollModeStartsAtTheContentOrigin) {
  Scene s;
  NodeHandle scroller = s.add({0, 0, 100, 100}, nullptr, NodeKind::ScrollView);
  s.a.scroll_containers.insert(scroller.slot);
  NodeHandle left = s.add({-80, 0, 50, 10});
  NodeHandle below = s.add({0, 150, 10, 50});
  (void)s.a.set_children(scroller, {left, below});
  Bounds b = subtree_extent(s.a, scroller.slot, true);
  EXPECT_EQ(b, Bounds::of(0, 0, 100, 200));
}

}  // namespace
}  // namespace kernel::arena
