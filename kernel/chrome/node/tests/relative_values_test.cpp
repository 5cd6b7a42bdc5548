#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/fault.h"
#include "kernel/chrome/node/relative_values.h"
#include "kernel/chrome/node/tests/restyle_hosts.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

using arena::Arena;
using arena::NodeHandle;
using arena::NodeKind;

struct Recorder : RelativeNodeResolver {
  std::vector<std::uint32_t> order;
  std::function<void(Arena&, std::uint32_t)> also;
  bool resolve_node(Arena& a, std::uint32_t slot) override {
    order.push_back(slot);
    if (also) also(a, slot);
    return slot % 2 == 0;
  }
};

TEST(RelativeValues, ParentsFirstThenSmallerSlots) {
  Arena a;
  NodeHandle root = *a.create_node(NodeKind::View, 1);
  NodeHandle child = *a.create_node(NodeKind::View, 2);
  NodeHandle grandchild = *a.create_node(NodeKind::View, 3);
  NodeHandle sibling = *a.create_node(NodeKind::View, 4);
  (void)a.set_children(root, {child, sibling});
  (void)a.set_children(child, {grandchild});
  EXPECT_EQ(node_depth(a, grandchild.slot), 2u);
  list(a, grandchild.slot);
  list(a, sibling.slot);
  list(a, child.slot);
  list(a, root.slot);
  Recorder r;
  EXPECT_TRUE(resolve_relative_values(a, r));
  EXPECT_EQ(r.order, (std::vector<std::uint32_t>{root.slot, child.slot, sibling.slot, grandchild.slot}));
  EXPECT_TRUE(a.relative_dirty.empty());
  EXPECT_TRUE(a.relative_dirty_members.empty());
  // Nothing listed: nothing done.
  EXPECT_FALSE(resolve_relative_values(a, r));
}

TEST(RelativeValues, RemovedFromTheSetIsSkippedAndNewEntriesJoin) {
  Arena a;
  NodeHandle root = *a.create_node(NodeKind::View, 1);
  NodeHandle child = *a.create_node(NodeKind::View, 2);
  NodeHandle other = *a.create_node(NodeKind::View, 3);
  (void)a.set_children(root, {child});
  list(a, root.slot);
  list(a, other.slot);
  a.relative_dirty_members.erase(other.slot);
  Recorder r;
  // Processing the root lists its child, which is processed after it.
  r.also = [&](Arena& arena, std::uint32_t slot) {
    if (slot == root.slot) list(arena, child.slot);
  };
  EXPECT_TRUE(resolve_relative_values(a, r));
  EXPECT_EQ(r.order, (std::vector<std::uint32_t>{root.slot, child.slot}));
  // Listed twice: processed once.
  list(a, child.slot);
  a.relative_dirty.push_back(child.slot);
  r.order.clear();
  r.also = nullptr;
  EXPECT_FALSE(resolve_relative_values(a, r));
  EXPECT_EQ(r.order, std::vector<std::uint32_t>{child.slot});
}

style::DeclaredValue vw_offset(float amount) {
  style::DeclaredValue v;
  v.tag = style::DeclaredValue::Offset;
  v.offset[0].kind = style::TranslateLength::Viewport;
  v.offset[0].unit = 0;  // vw
  v.offset[0].amount = amount;
  return v;
}

TEST(RelativeValues, TranslationRules) {
  style::LayoutContext cx;
  cx.viewport_width = 800;
  auto before = resolve_translate_pair(vw_offset(50), cx);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->x, 400);
  EXPECT_EQ(before->y, 0);
  cx.viewport_width = 1000;
  EXPECT_EQ(resolve_translate_pair(vw_offset(50), cx)->x, 500);
  // A non-finite side leaves the previous value.
  style::DeclaredValue inf = vw_offset(0);
  inf.offset[1].kind = style::TranslateLength::Plain;
  inf.offset[1].amount = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(resolve_translate_pair(inf, cx));
  EXPECT_EQ(resolve_translate_z(vw_offset(10), cx), 100.0f);
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault(
      [&] { (void)resolve_translate_pair(style::DeclaredValue{}, cx); }, message));
  EXPECT_NE(message.find(kTranslateResolvesToVec2), std::string::npos);
}

TEST(RelativeValues, SessionResolverWritesChangedValuesOnce) {
  namespace prop = kernel::style::prop;
  Arena a;
  a.session.size_pair = {1000, 600};
  NodeHandle parent = *a.create_node(NodeKind::View, 1);
  NodeHandle moved = *a.create_node(NodeKind::View, 2);
  (void)a.set_children(parent, {moved});
  auto parent_style = std::make_shared<style::StyleRecord>();
  ASSERT_TRUE(style::parse_style_value(*parent_style, prop::font_size, style::StyleInput::text("30px")));
  (void)a.set_style(parent, parent_style);
  auto style = std::make_shared<style::StyleRecord>();
  ASSERT_TRUE(style::parse_style_value(*style, prop::translate, style::StyleInput::text("50vw 0")));
  ASSERT_TRUE(style::parse_style_value(*style, prop::padding_left, style::StyleInput::text("2em")));
  (void)a.set_style(moved, style);
  SessionResolving run(true);
  list(a, moved.slot);
  EXPECT_TRUE(resolve_relative_values(a, run.resolver));
  const style::StyleRecord& now = a.style_of(moved.slot);
  EXPECT_EQ(std::get<style::Vec2>(style::read_field(now.style, prop::translate)), (style::Vec2{500, 0}));
  // em lengths against the size the node inherits.
  EXPECT_EQ(std::get<style::StyleLength>(style::read_field(now.style, prop::padding_left)).value, 60.0f);
  EXPECT_EQ(run.changed, ChangedNodes{moved});
  EXPECT_EQ(run.host.restyled, std::vector<std::uint32_t>{moved.slot});
  EXPECT_TRUE(a.changed_node_id_noted(moved));
  // Resolved again under the same session: nothing changes, nothing reported.
  list(a, moved.slot);
  EXPECT_FALSE(resolve_relative_values(a, run.resolver));
  EXPECT_EQ(run.changed.size(), 1u);
  // The previous style is not touched: a new record is installed.
  EXPECT_EQ(std::get<style::Vec2>(style::read_field(style->style, prop::translate)).x, 0.0f);
  // A translation alone is reported as a transform change, once per node.
  EXPECT_EQ(a.transform_changes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{moved.slot, 2}}));
  a.changed_node_ids.clear();
  a.session.size_pair = {800, 600};
  list(a, moved.slot);
  EXPECT_TRUE(resolve_relative_values(a, run.resolver));
  EXPECT_EQ(std::get<style::Vec2>(style::read_field(a.style_of(moved.slot).style, prop::translate)).x, 400.0f);
  EXPECT_FALSE(a.changed_node_id_noted(moved));
  EXPECT_EQ(a.transform_changes.size(), 1u);
}

TEST(RelativeValues, ContainerUnitsReadTheContainerNotTheSession) {
  namespace prop = kernel::style::prop;
  Arena a;
  a.session.size_pair = {1000, 600};
  a.base_context.env.viewport_width = 400;  // no bar holds the node: the base viewport answers
  a.base_context.env.viewport_height = 300;
  NodeHandle n = *a.create_node(NodeKind::View, 1);
  auto style = std::make_shared<style::StyleRecord>();
  ASSERT_TRUE(style::parse_style_value(*style, prop::font_size, style::StyleInput::text("10cqw")));
  (void)a.set_style(n, style);
  SessionResolving run(false);
  list(a, n.slot);
  EXPECT_TRUE(resolve_relative_values(a, run.resolver));
  EXPECT_EQ(std::get<float>(style::read_field(a.style_of(n.slot).style, prop::font_size)), 40.0f);
  EXPECT_FALSE(a.changed_node_id_noted(n));  // not reported without the report flag
}

}  // namespace
}  // namespace kernel::chrome
