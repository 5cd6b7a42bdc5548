#include <gtest/gtest.h>

#include <memory>

#include "kernel/arena/controls.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/attributes/attributes.h"

namespace kernel::chrome {

namespace key = kernel::attributes::key;
namespace {

namespace prop = kernel::style::prop;
using arena::AttributeValue;
using arena::NodeHandle;
using arena::NodeKind;

std::shared_ptr<style::StyleRecord> record(std::initializer_list<std::pair<style::PropertyId, const char*>> d) {
  auto r = std::make_shared<style::StyleRecord>();
  for (auto [p, t] : d) EXPECT_TRUE(style::parse_style_value(*r, p, style::StyleInput::text(t)).has_value()) << t;
  return r;
}

TEST(NodeStyleQueries, FlowsAndAttributes) {
  arena::Arena a;
  auto node = [&](std::shared_ptr<style::StyleRecord> s) {
    NodeHandle h = *a.create_node(NodeKind::View, static_cast<std::uint32_t>(a.slot_count() + 1));
    if (s) {
      (void)a.set_style(h, s);
    }
    return h;
  };
  EXPECT_TRUE(flows_vertically(a, node(nullptr).slot));
  EXPECT_FALSE(flows_vertically(a, node(record({{prop::position_type, "absolute"}})).slot));
  EXPECT_FALSE(flows_vertically(a, node(record({{prop::display, "flex"}})).slot));
  EXPECT_TRUE(flows_vertically(
      a, node(record({{prop::display, "flex"}, {prop::flex_direction, "column"}, {prop::position_type, "relative"}})).slot));
  NodeHandle pop = node(nullptr);
  (void)a.set_attribute(pop, key::popover, AttributeValue::text("auto"));
  EXPECT_FALSE(flows_vertically(a, pop.slot));

  NodeHandle parent = node(nullptr), child = node(nullptr);
  (void)a.set_children(parent, {child});
  EXPECT_EQ(inherited_boolean_attribute(a, child.slot, key::spellcheck), 2);
  (void)a.set_attribute(parent, key::spellcheck, AttributeValue::text("TRUE"));
  (void)a.set_attribute(child, key::spellcheck, AttributeValue::text("maybe"));
  EXPECT_EQ(inherited_boolean_attribute(a, child.slot, key::spellcheck), 1);

  arena::AttributeList attrs;
  attrs.set(key::semanticTag, AttributeValue::text("textarea"));
  attrs.set(key::type, AttributeValue::text("password"));
  EXPECT_EQ(arena::text_input_kind(attrs), 3);
  attrs.set(key::navigationPresentation, AttributeValue::text("popover"));
  EXPECT_EQ(presentation_kind(attrs), 1);
  EXPECT_EQ(child_external_ids(a, parent.slot), (std::vector<std::uint32_t>{a.external_id_of(child.slot)}));
}

TEST(IdIndex, UpkeepKeepsTheCacheOnlyWhenNothingChanges) {
  arena::Arena a;
  NodeHandle n = *a.create_node(NodeKind::SvgGroup, 1);
  update_id_index(a, n.slot, std::nullopt, "a");
  EXPECT_EQ(resolve_id_reference(a, 1, "a"), 1u);
  EXPECT_EQ(a.id_reference_cache.size(), 1u);
  update_id_index(a, n.slot, "a", "a");
  EXPECT_EQ(a.id_reference_cache.size(), 1u);
  update_id_index(a, n.slot, "a", std::nullopt);
  EXPECT_TRUE(a.id_reference_cache.empty());
  EXPECT_TRUE(id_index_lookup(a, "a").empty());
  EXPECT_FALSE(a.id_index.contains("a"));
}

TEST(IdReferences, TheNearestScopeWins) {
  arena::Arena a;
  NodeHandle root = *a.create_node(NodeKind::View, 1);
  NodeHandle island1 = *a.create_node(NodeKind::Svg, 2), island2 = *a.create_node(NodeKind::Svg, 3);
  NodeHandle g1 = *a.create_node(NodeKind::SvgLinearGradient, 4), g2 = *a.create_node(NodeKind::SvgLinearGradient, 5);
  NodeHandle user2 = *a.create_node(NodeKind::SvgRect, 6);
  (void)a.set_children(root, {island1, island2});
  (void)a.set_children(island1, {g1});
  (void)a.set_children(island2, {g2, user2});
  update_id_index(a, g1.slot, std::nullopt, "g");
  update_id_index(a, g2.slot, std::nullopt, "g");
  EXPECT_EQ(resolve_id_reference(a, 6, "g"), 5u);  // inside the second island
  EXPECT_EQ(resolve_id_reference(a, 1, "g"), 4u);  // their common parent: the first
  EXPECT_FALSE(resolve_id_reference(a, 999, "g"));  // ambiguous from an unknown referrer
  EXPECT_EQ(node_ids_for_keys(a, "g").size(), 2u);
  // Destroyed after the first resolution: the cached entry stands.
  (void)a.destroy_node(g2);
  EXPECT_EQ(resolve_id_reference(a, 1, "g"), 4u);

  arena::Arena b;
  NodeHandle outer = *b.create_node(NodeKind::SvgGroup, 1), inner = *b.create_node(NodeKind::SvgGroup, 2);
  NodeHandle below = *b.create_node(NodeKind::SvgRect, 3);
  (void)b.set_children(outer, {inner});
  (void)b.set_children(inner, {below});
  update_id_index(b, inner.slot, std::nullopt, "x");
  update_id_index(b, outer.slot, std::nullopt, "x");
  // The nearest enclosing scope holding the id is the inner node's own
  // subtree; a referrer outside it gets the first in document order.
  EXPECT_EQ(resolve_id_reference(b, 3, "x"), 2u);
  NodeHandle beside = *b.create_node(NodeKind::SvgRect, 4);
  (void)b.set_children(outer, {inner, beside});
  b.id_reference_cache.clear();
  EXPECT_EQ(resolve_id_reference(b, 4, "x"), 1u);

  arena::Arena c;
  NodeHandle gone = *c.create_node(NodeKind::SvgGroup, 1);
  update_id_index(c, gone.slot, std::nullopt, "d");
  (void)c.destroy_node(gone);
  EXPECT_FALSE(resolve_id_reference(c, 1, "d"));
  EXPECT_TRUE(c.id_reference_cache.empty());
}

}  // namespace
}  // namespace kernel::chrome
