#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "kernel/arena/assembly.h"
#include "kernel/arena/calc_handles.h"
#include "kernel/arena/engine_glue.h"
#include "kernel/arena/lower.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"
#include "kernel/style/text_style.h"

namespace kernel::arena {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

std::shared_ptr<style::StyleRecord> record(
    std::initializer_list<std::pair<style::PropertyId, const char*>> decls,
    std::initializer_list<style::PropertyId> held = {}) {
  auto r = std::make_shared<style::StyleRecord>();
  for (auto [p, text] : decls) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    auto input = *end == 0 && end != text ? style::StyleInput::number(number) : style::StyleInput::text(text);
    EXPECT_TRUE(style::parse_style_value(*r, p, input).has_value()) << text;
  }
  for (auto p : held) r->second.set(p);
  return r;
}

struct Doc {
  Arena a;
  std::uint32_t next = 1;
  NodeHandle add(NodeKind k, std::shared_ptr<style::StyleRecord> s = nullptr,
                 std::initializer_list<std::pair<AttributeKey, AttributeValue>> attrs = {}) {
    NodeHandle h = *a.create_node(k, next++);
    if (s) {
      (void)a.set_style(h, s);
    }
    for (const auto& [k2, v] : attrs) (void)a.set_attribute(h, k2, v);
    return h;
  }
  LayoutStyle build(NodeHandle h) { return control_defaults_for(a, h.slot); }
};

AttributeValue t(const char* s) {
  return AttributeValue::text(s);
}

TEST(LayoutAssembly, PlainViewsKeepTheLowering) {
  Doc d;
  NodeHandle v = d.add(NodeKind::View, record({{prop::width, "10px"}, {prop::padding_top, "3px"}}));
  std::size_t depth = lowering_scope_depth();
  LayoutStyle built = d.build(v);
  LayoutStyle lowered = build_layout_style(d.a.style_ref_of(v.slot), NodeKind::View, d.a.base_context);
  EXPECT_TRUE(layout_style_equal(built, lowered));
  EXPECT_EQ(lowering_scope_depth(), depth);
}

TEST(LayoutAssembly, ReplacedContentRatios) {
  Doc d;
  LayoutStyle canvas = d.build(d.add(NodeKind::Canvas));
  EXPECT_EQ(canvas.aspect_ratio_present, 1u);
  EXPECT_EQ(canvas.aspect_ratio, 2.0f);
  EXPECT_EQ(canvas.content_aspect, 1);
  NodeHandle svg = d.add(NodeKind::Svg, nullptr, {{key::viewBox, t("0 0 100 50")}});
  EXPECT_EQ(d.build(svg).aspect_ratio, 2.0f);
  d.a.natural_sizes[svg.slot] = {0, 50};
  EXPECT_EQ(d.build(svg).aspect_ratio_present, 0u);
}

TEST(LayoutAssembly, ControlsBySizeAndAppearance) {
  Doc d;
  NodeHandle progress = d.add(NodeKind::Control, nullptr, {{key::type, t("progress")}, {key::value, AttributeValue::number(0.5)}});
  LayoutStyle p = d.build(progress);
  EXPECT_EQ(p.size[0], CompactLength::length(160));
  EXPECT_EQ(p.size[1], CompactLength::length(16));
  EXPECT_EQ(p.box_sizing, 0);
  NodeHandle other = d.add(NodeKind::Control, record({{prop::padding_left, "7px"}}), {{key::type, t("checkbox")}});
  LayoutStyle o = d.build(other);
  EXPECT_EQ(o.padding[0], CompactLength::length(0));
  EXPECT_EQ(o.box_sizing, 0);
  NodeHandle flat = d.add(NodeKind::Control, record({{prop::padding_left, "7px"}, {prop::appearance, "none"}}),
                          {{key::type, t("checkbox")}});
  EXPECT_EQ(d.build(flat).padding[0], CompactLength::length(7));
}

TEST(LayoutAssembly, DesktopMenuEntries) {
  style::DesignVariant old = style::design_variant();
  style::set_design_variant(style::DesignVariant::Mac);
  Doc d;
  NodeHandle menu = d.add(NodeKind::View, nullptr, {{key::popover, t("auto")}, {key::accessibilityRole, t("menu")}});
  auto item = [&](std::shared_ptr<style::StyleRecord> s) {
    NodeHandle h = d.add(NodeKind::Control, s, {{key::type, t("button")}});
    std::vector<NodeHandle> kids;
    for (std::uint32_t c : d.a.children_of(menu.slot)) kids.push_back(d.a.handle_at(c));
    kids.push_back(h);
    (void)d.a.set_children(menu, kids);
    return d.build(h);
  };
  EXPECT_EQ(item(record({{prop::max_height, "20px"}}, {prop::max_height})).min_size[1], CompactLength::length(20));
  EXPECT_EQ(item(record({{prop::max_height, "30px"}}, {prop::max_height})).min_size[1], CompactLength::length(24));
  LayoutStyle plain = item(nullptr);
  EXPECT_EQ(plain.min_size[1], CompactLength::length(24));
  EXPECT_EQ(plain.padding[0], CompactLength::length(11));

  auto separator = [&](std::shared_ptr<style::StyleRecord> s) {
    NodeHandle h = d.add(NodeKind::View, s, {{key::semanticTag, t("hr")}});
    std::vector<NodeHandle> kids;
    for (std::uint32_t c : d.a.children_of(menu.slot)) kids.push_back(d.a.handle_at(c));
    kids.push_back(h);
    (void)d.a.set_children(menu, kids);
    return d.build(h);
  };
  LayoutStyle bordered = separator(record({{prop::border_width_top, "1"}, {prop::border_style_top, "solid"},
                                           {prop::border_width_bottom, "2"}, {prop::border_style_bottom, "solid"}}));
  EXPECT_EQ(bordered.margin[2], CompactLength::length(4));
  EXPECT_EQ(bordered.margin[3], CompactLength::length(4));
  LayoutStyle bare = separator(nullptr);
  EXPECT_EQ(bare.margin[2], CompactLength::length(5));
  EXPECT_EQ(bare.margin[3], CompactLength::length(6));
  EXPECT_EQ(bare.margin[0], CompactLength::length(11));
  style::set_design_variant(old);
}

TEST(LayoutAssembly, RegionsZoomTablesAndLists) {
  Doc d;
  NodeHandle scroller = d.add(NodeKind::View, record({{prop::overflow_x, "hidden"}}));
  d.a.region_registrations.push_back({scroller.slot, 4, 0, 0, 0, 0});
  LayoutStyle none = d.build(scroller);
  EXPECT_EQ(none.overflow_x, EngineOverflow::Hidden);
  EXPECT_EQ(none.scrollbar_width, 0.0f);
  d.a.region_registrations[0].a = 15;
  LayoutStyle bar = d.build(scroller);
  EXPECT_EQ(bar.overflow_x, EngineOverflow::Scroll);
  EXPECT_EQ(bar.scrollbar_width, 15.0f);

  NodeHandle web = d.add(NodeKind::WebView, record({{prop::zoom, "2"}, {prop::width, "100px"}, {prop::height, "50%"}}));
  LayoutStyle zoomed = d.build(web);
  EXPECT_EQ(zoomed.size[0], CompactLength::length(200));
  EXPECT_TRUE(zoomed.size[1].is_percent());

  NodeHandle spaced = d.add(NodeKind::View, record({{prop::border_spacing, "4"}}), {{key::semanticTag, t("table")}});
  LayoutStyle table = d.build(spaced);
  EXPECT_EQ(table.display, EngineDisplay::Grid);
  EXPECT_EQ(table.gap[0], CompactLength::length(4));
  EXPECT_EQ(table.padding[2], CompactLength::length(4));
  LayoutStyle plain_table = d.build(d.add(NodeKind::View, nullptr, {{key::semanticTag, t("table")}}));
  EXPECT_EQ(plain_table.gap[1], CompactLength::length(2));

  NodeHandle outer = d.add(NodeKind::View, nullptr, {{key::semanticTag, t("ul")}});
  NodeHandle inner = d.add(NodeKind::View, nullptr, {{key::semanticTag, t("ul")}});
  (void)d.a.set_children(outer, {inner});
  LayoutStyle o = d.build(outer), i = d.build(inner);
  EXPECT_EQ(o.margin[2], CompactLength::length(16));
  EXPECT_EQ(i.padding[0], CompactLength::length(40));
  EXPECT_EQ(i.margin[2], CompactLength::length(0));
}

float resolve_compact_length(CompactLength c, float basis) {
  if (c.is_length()) return c.value();
  if (c.is_percent()) return c.value() * basis;
  if (c.is_calc()) return resolve_calc_handle(c.handle(), basis);
  return std::nanf("");
}

TEST(LayoutAssembly, CaptionsReachOverTheirTablesPaddings) {
  Doc d;
  NodeHandle table = d.add(NodeKind::View, record({{prop::border_spacing, "4"}, {prop::padding_left, "10px"},
                                                   {prop::padding_right, "6px"}, {prop::padding_top, "2px"}}),
                           {{key::semanticTag, t("table")}});
  NodeHandle caption = d.add(NodeKind::View, nullptr, {{key::semanticTag, t("caption")}});
  auto framed_style = record({{prop::margin_left, "10%"}, {prop::margin_top, "3px"}, {prop::width, "50px"}});
  ASSERT_TRUE(style::parse_style_value(*framed_style, prop::margin_bottom, style::StyleInput::automatic()));
  NodeHandle framed = d.add(NodeKind::View, framed_style, {{key::semanticTag, t("caption")}});
  (void)d.a.set_children(table, {caption, framed});
  // p1 = 10 + 4, p2 = 6 + 4, pt = 2 + 4.
  LayoutStyle c = d.build(caption);
  EXPECT_EQ(resolve_compact_length(c.margin[0], 0), -14.0f);
  EXPECT_EQ(resolve_compact_length(c.margin[1], 0), -10.0f);
  EXPECT_EQ(resolve_compact_length(c.margin[2], 0), -6.0f);
  EXPECT_EQ(resolve_compact_length(c.margin[3], 0), 0.0f);
  EXPECT_EQ(c.size[0], CompactLength::length(0));
  // The padded width: 100% plus both paddings.
  EXPECT_EQ(resolve_compact_length(c.min_size[0], 200), 224.0f);

  LayoutStyle f = d.build(framed);
  // 10% of the basis plus 24 x 10 / 100 - 14 px.
  EXPECT_FLOAT_EQ(resolve_compact_length(f.margin[0], 200), 20 + 2.4f - 14);
  EXPECT_EQ(resolve_compact_length(f.margin[2], 0), 3.0f - 6);
  EXPECT_TRUE(f.margin[3].is_auto());
  EXPECT_NE(f.size[0], CompactLength::length(0));

  // Outside a table: nothing.
  NodeHandle lone = d.add(NodeKind::View, nullptr, {{key::semanticTag, t("caption")}});
  EXPECT_EQ(d.build(lone).margin[0], CompactLength::length(0));
}

}  // namespace
}  // namespace kernel::arena
