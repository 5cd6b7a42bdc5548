#include "kernel/svg/closure.h"

#include <gtest/gtest.h>

#include "kernel/svg/tests/drawing.h"

namespace kernel::svg {
namespace {

using arena::NodeHandle;
using arena::NodeKind;
namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

TEST(SvgReferenceClosure, FollowsChildrenHrefsAndStyleReferences) {
  Drawing d;
  NodeHandle root = d.node(NodeKind::View, 1);
  NodeHandle svg = d.node(NodeKind::Svg, 2);
  NodeHandle use = d.node(NodeKind::SvgUse, 3);
  NodeHandle rect = d.node(NodeKind::SvgRect, 4);
  NodeHandle other = d.node(NodeKind::Svg, 5);
  NodeHandle target = d.node(NodeKind::SvgGroup, 6, "target");
  NodeHandle inner = d.node(NodeKind::SvgCircle, 7);
  NodeHandle grad_a = d.node(NodeKind::SvgLinearGradient, 8, "ga");
  NodeHandle grad_b = d.node(NodeKind::SvgLinearGradient, 9, "gb");
  NodeHandle filter = d.node(NodeKind::SvgFilter, 10, "blurry");
  NodeHandle lone = d.node(NodeKind::SvgRect, 11);
  d.children(root, {svg, other});
  d.children(svg, {use, rect});
  d.children(other, {target, grad_a, grad_b, filter, lone});
  d.children(target, {inner});
  ASSERT_TRUE(d.a.set_attribute(use, key::href, arena::AttributeValue::text("#target")).has_value());
  // Mutual templates end: each is visited once.
  ASSERT_TRUE(d.a.set_attribute(grad_a, key::href, arena::AttributeValue::text("#gb")).has_value());
  ASSERT_TRUE(d.a.set_attribute(grad_b, key::href, arena::AttributeValue::text("#ga")).has_value());
  d.style(rect, prop::fill, "url(#ga)");
  d.style(rect, prop::filter, "url(#blurry) blur(1px)");

  const ReferenceClosure closure = svg_reference_closure(d.a, 2);
  EXPECT_EQ(closure, (ReferenceClosure{2, 3, 4, 6, 7, 8, 9, 10}));

  // An href without "#" adds nothing.
  ASSERT_TRUE(d.a.set_attribute(use, key::href, arena::AttributeValue::text("target")).has_value());
  EXPECT_EQ(svg_reference_closure(d.a, 3), (ReferenceClosure{3}));
  EXPECT_TRUE(svg_reference_closure(d.a, 999).empty());
}

TEST(SvgBlending, IsKnownForEveryNodeOfABlendingDrawing) {
  Drawing d;
  NodeHandle root = d.node(NodeKind::View, 1);
  NodeHandle plain = d.node(NodeKind::Svg, 2);
  NodeHandle plain_rect = d.node(NodeKind::SvgRect, 3);
  NodeHandle mixed = d.node(NodeKind::Svg, 4);
  NodeHandle blender = d.node(NodeKind::SvgRect, 5);
  NodeHandle user = d.node(NodeKind::SvgUse, 6);
  NodeHandle outside = d.node(NodeKind::SvgGroup, 7, "shared");
  d.children(root, {plain, mixed, outside});
  d.children(plain, {plain_rect});
  d.children(mixed, {blender, user});
  ASSERT_TRUE(d.a.set_attribute(user, key::href, arena::AttributeValue::text("#shared")).has_value());

  auto before = SvgBlendingIndex::build(d.a);
  for (NodeHandle h : {plain, plain_rect, mixed, blender, user, outside}) EXPECT_FALSE(before.uses_blending(d.a, h.slot));

  d.style(blender, prop::mix_blend_mode, "multiply");
  auto after = SvgBlendingIndex::build(d.a);
  EXPECT_FALSE(after.uses_blending(d.a, plain.slot));
  EXPECT_FALSE(after.uses_blending(d.a, plain_rect.slot));
  for (NodeHandle h : {mixed, blender, user, outside}) EXPECT_TRUE(after.uses_blending(d.a, h.slot)) << h.slot;
  EXPECT_FALSE(after.uses_blending(d.a, root.slot));  // not an SVG node
  EXPECT_TRUE(svg_uses_blending(d.a, outside.slot));
  EXPECT_FALSE(svg_uses_blending(d.a, plain_rect.slot));
}

}  // namespace
}  // namespace kernel::svg
