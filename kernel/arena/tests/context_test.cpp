#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "kernel/arena/context.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"
#include "kernel/style/text_style.h"

namespace kernel::arena {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;
using style::StyleInput;

std::shared_ptr<style::StyleRecord> record(
    std::initializer_list<std::pair<style::PropertyId, const char*>> decls) {
  auto r = std::make_shared<style::StyleRecord>();
  for (auto [p, text] : decls)
    EXPECT_TRUE(style::parse_style_value(*r, p, StyleInput::text(text)).has_value()) << text;
  return r;
}

style::CalcHandle deferred(std::string text) {
  return style::intern_calc(style::DeferredDeclaration{std::move(text), prop::width});
}

TEST(StyleScans, TokenTextReferences) {
  EXPECT_FALSE(value_has_custom_refs(deferred("var(--loram-keyboard-inset-top)")));
  EXPECT_TRUE(value_has_observation_refs(deferred("var(--loram-keyboard-inset-top)")));
  EXPECT_FALSE(value_has_observation_refs(deferred("var(--loram-bar-inset-top)")));
  EXPECT_TRUE(value_has_observation_refs(deferred("var(--loram-bar-inset-start)")));
  EXPECT_FALSE(value_has_custom_refs(deferred("var(--)")));
  EXPECT_TRUE(value_has_custom_refs(deferred("calc(var(--a) + 1px)")));

  style::StyleRecord r;
  ASSERT_TRUE(style::parse_style_value(r, prop::width,
                                       StyleInput::text("calc(var(--a) + var(--a) + var(--b))")));
  std::vector<std::shared_ptr<const std::string>> names;
  collect_style_variable_refs(r, names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(*names[0], "--a");
  EXPECT_EQ(*names[1], "--b");
  EXPECT_TRUE(length_property_set().has(prop::width));
  EXPECT_TRUE(length_property_set().has(prop::transform_origin));
  EXPECT_FALSE(length_property_set().has(prop::opacity));
}

TEST(EffectiveStyle, BorrowedUnlessSomethingOverlays) {
  Arena a;
  NodeHandle plain = *a.create_node(NodeKind::View, 1);
  ASSERT_TRUE(a.set_style(plain, record({{prop::padding_top, "2rem"}})));
  EXPECT_EQ(effective_style_for(a, plain.slot).get(), &a.style_of(plain.slot));
}

TEST(EffectiveStyle, MenuPopoversTakeTheRecordsValuesTheyDoNotHave) {
  style::DesignVariant old = style::design_variant();
  style::set_design_variant(style::DesignVariant::Mac);
  Arena a;
  NodeHandle menu = *a.create_node(NodeKind::View, 1);
  auto own = record({{prop::padding_top, "1px"}});
  own->second.set(prop::padding_left);  // held: not overlaid
  ASSERT_TRUE(a.set_style(menu, own));
  ASSERT_TRUE(a.set_attribute(menu, key::popover, AttributeValue::text("auto")));
  ASSERT_TRUE(a.set_attribute(menu, key::accessibilityRole, AttributeValue::text("menu")));
  auto eff = effective_style_for(a, menu.slot);
  style::set_design_variant(old);
  ASSERT_NE(eff.get(), &a.style_of(menu.slot));
  auto px = [&](style::PropertyId p) {
    return std::get<style::StyleLength>(style::read_field(eff->style, p)).value;
  };
  EXPECT_EQ(px(prop::padding_top), 1.0f);
  EXPECT_EQ(px(prop::padding_right), 5.0f);
  EXPECT_EQ(px(prop::padding_bottom), 5.0f);
  EXPECT_EQ(px(prop::padding_left), 0.0f);
  // The node's own record is unchanged.
  EXPECT_FALSE(a.style_of(menu.slot).declared.has(prop::padding_right));
}

TEST(EffectiveStyle, SquareSizedNodesScaleTheirRemLengths) {
  Arena a;
  a.root_font_size_override = 20;
  NodeHandle sq = *a.create_node(NodeKind::View, 1);
  NodeHandle other = *a.create_node(NodeKind::View, 2);
  for (NodeHandle h : {sq, other})
    ASSERT_TRUE(a.set_style(h, record({{prop::padding_top, "2rem"}, {prop::font_size, "2rem"}})));
  a.square_sizes.push_back({sq.slot, 40});
  auto eff = effective_style_for(a, sq.slot);
  auto pad = std::get<style::StyleLength>(style::read_field(eff->style, prop::padding_top));
  EXPECT_NEAR(pad.value, 20 * 1.2941 * 2, 1e-3);
  EXPECT_EQ(std::get<float>(style::read_field(eff->style, prop::font_size)),
            std::get<float>(style::read_field(a.style_of(sq.slot).style, prop::font_size)));
  EXPECT_EQ(effective_style_for(a, other.slot).get(), &a.style_of(other.slot));
}

TEST(LengthContexts, OwnContextsOnlyWhereLengthsNeedThem) {
  EXPECT_TRUE(style_needs_own_context(*record({{prop::width, "50cqw"}})));
  EXPECT_FALSE(style_needs_own_context(*record({{prop::width, "50vw"}})));
  EXPECT_TRUE(style_needs_own_context(*record({{prop::width, "calc(var(--w) + 1px)"}})));
  EXPECT_FALSE(style_needs_own_context(*record({{prop::width, "calc(50% + 1px)"}})));

  Arena a;
  NodeHandle plain = *a.create_node(NodeKind::View, 1);
  NodeHandle positioned = *a.create_node(NodeKind::Image, 2);
  ASSERT_TRUE(a.set_style(positioned, record({{prop::object_position, "left top"}})));
  EXPECT_FALSE(length_context_for(a, plain.slot).is_owned());
  EXPECT_TRUE(length_context_for(a, positioned.slot).is_owned());
}

TEST(LengthContexts, VariablesFontSizeAndContainers) {
  Arena a;
  a.base_context.env.viewport_width = 800;
  a.base_context.env.viewport_height = 600;
  NodeHandle parent = *a.create_node(NodeKind::View, 1);
  NodeHandle child = *a.create_node(NodeKind::View, 2);
  ASSERT_TRUE(a.set_children(parent, {child}));
  auto p = record({{prop::font_size, "20px"}});
  ASSERT_TRUE(style::parse_style_value(*p, prop::safe_area_properties,
                                       StyleInput::text("--gap: 8px")));
  ASSERT_TRUE(a.set_style(parent, p));
  ASSERT_TRUE(a.set_style(child, record({{prop::width, "calc(var(--gap) + var(--nope) + 1px)"}})));
  a.container_query_nodes.insert(child.slot);
  LengthContext cx = build_length_context(a, child.slot, true, child.slot);
  EXPECT_EQ(cx.env.font_size, 20.0f);
  ASSERT_EQ(cx.variables.size(), 1u);  // --nope has no declaration
  EXPECT_EQ(*cx.variables[0].name, "--gap");
  ASSERT_EQ(cx.env.custom_properties.size(), 1u);
  EXPECT_TRUE(cx.env.has_container);
  EXPECT_EQ(cx.env.container_width, 800.0f);
  EXPECT_EQ(cx.env.container_height, 600.0f);
  EXPECT_EQ(container_size_for(std::as_const(a), child.slot), std::pair(800.0f, 600.0f));
}

}  // namespace
}  // namespace kernel::arena
