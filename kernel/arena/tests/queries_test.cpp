#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kernel/arena/queries.h"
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
  for (auto [p, text] : decls) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    auto input = *end == 0 && end != text ? StyleInput::number(number) : StyleInput::text(text);
    if (p == prop::scale) input = StyleInput::vec2(1, 1);
    EXPECT_TRUE(style::parse_style_value(*r, p, input).has_value()) << text;
  }
  return r;
}

struct Doc {
  Arena a;
  std::uint32_t next = 1;
  NodeHandle add(NodeKind k, std::initializer_list<std::pair<AttributeKey, AttributeValue>> attrs = {},
                 std::shared_ptr<style::StyleRecord> s = nullptr) {
    NodeHandle h = *a.create_node(k, next++);
    for (auto& [key, v] : attrs) EXPECT_TRUE(a.set_attribute(h, key, v));
    if (s) {
      EXPECT_TRUE(a.set_style(h, s));
    }
    return h;
  }
  void kids(NodeHandle p, std::vector<NodeHandle> c) { EXPECT_TRUE(a.set_children(p, c)); }
};

AttributeValue t(const char* s) {
  return AttributeValue::text(s);
}

TEST(UsedOverflow, Pairs) {
  struct Case {
    NodeKind kind;
    const char* x;
    const char* y;
    std::pair<std::uint8_t, std::uint8_t> want;
  } cases[] = {
      {NodeKind::View, "visible", "scroll", {3, 2}},
      {NodeKind::View, "clip", "visible", {4, 0}},
      {NodeKind::View, "clip", "auto", {1, 3}},
      {NodeKind::ScrollView, nullptr, "visible", {0, 0}},
      {NodeKind::ScrollView, "hidden", nullptr, {1, 3}},
      {NodeKind::List, nullptr, nullptr, {3, 3}},
  };
  for (const Case& c : cases) {
    Doc d;
    auto r = std::make_shared<style::StyleRecord>();
    if (c.x) {
      ASSERT_TRUE(style::parse_style_value(*r, prop::overflow_x, StyleInput::text(c.x)));
    }
    if (c.y) {
      ASSERT_TRUE(style::parse_style_value(*r, prop::overflow_y, StyleInput::text(c.y)));
    }
    NodeHandle n = d.add(c.kind, {}, r);
    EXPECT_EQ(used_overflow(d.a, n.slot), c.want) << (c.x ? c.x : "-") << "/" << (c.y ? c.y : "-");
  }
  Doc d;
  NodeHandle v = d.add(NodeKind::View, {}, record({{prop::overflow_x, "hidden"}}));
  EXPECT_TRUE(overflow_scrolls(d.a, v.slot));
  NodeHandle h = d.add(NodeKind::View, {}, record({{prop::overflow_y, "hidden"}, {prop::overflow_x, "scroll"}}));
  EXPECT_FALSE(overflow_scrolls(d.a, h.slot));
}

TEST(UsedPosition, PopoversAndTopLayer) {
  Doc d;
  NodeHandle empty_popover = d.add(NodeKind::View, {{key::popover, t("")}});
  EXPECT_EQ(node_used_position(d.a, empty_popover.slot), 1);
  NodeHandle bool_popover = d.add(NodeKind::View, {{key::popover, AttributeValue::boolean(true)}});
  EXPECT_EQ(node_used_position(d.a, bool_popover.slot), 2);  // static
  auto sticky = record({{prop::position_type, "sticky"}});
  NodeHandle declared_sticky = d.add(NodeKind::View, {{key::popover, t("auto")}}, sticky);
  EXPECT_EQ(node_used_position(d.a, declared_sticky.slot), 1);
  auto held = record({{prop::position_type, "sticky"}});
  held->second.set(prop::position_type);
  NodeHandle held_sticky = d.add(NodeKind::View, {{key::popover, t("auto")}}, held);
  EXPECT_EQ(node_used_position(d.a, held_sticky.slot), 3);
  NodeHandle fixed = d.add(NodeKind::View, {{key::popover, t("auto")}}, record({{prop::position_type, "fixed"}}));
  EXPECT_EQ(node_used_position(d.a, fixed.slot), 1);

  for (const char* tag : {"Dialog", "dialog "})
    EXPECT_FALSE(is_top_layer_candidate(d.a, d.add(NodeKind::View, {{key::semanticTag, t(tag)}}).slot));
  EXPECT_TRUE(is_top_layer_candidate(d.a, d.add(NodeKind::View, {{key::semanticTag, t("dialog")}}).slot));
  EXPECT_TRUE(is_top_layer_candidate(d.a, d.add(NodeKind::Head).slot));
  EXPECT_TRUE(is_top_layer_candidate(d.a, empty_popover.slot));
}

TEST(FixedContainingBlocks, DeclarationsNotValues) {
  Doc d;
  EXPECT_TRUE(establishes_fixed_containing_block(d.a, d.add(NodeKind::View, {}, record({{prop::scale, "1"}})).slot));
  EXPECT_FALSE(establishes_fixed_containing_block(d.a, d.add(NodeKind::View, {}, record({{prop::transform, "none"}})).slot));
  EXPECT_TRUE(establishes_fixed_containing_block(d.a, d.add(NodeKind::View, {}, record({{prop::transform, "rotate(1deg)"}})).slot));
  EXPECT_TRUE(establishes_fixed_containing_block(d.a, d.add(NodeKind::View, {{key::backgroundMaterial, t("thin")}}).slot));
  EXPECT_FALSE(establishes_fixed_containing_block(d.a, d.add(NodeKind::View).slot));
}

TEST(ScrolledContent, GuttersAndFloors) {
  Doc d;
  NodeHandle rtl = d.add(NodeKind::ScrollView, {}, record({{prop::direction, "rtl"}}));
  NodeHandle ltr = d.add(NodeKind::ScrollView);
  NodeHandle plain = d.add(NodeKind::View);
  for (NodeHandle h : {rtl, ltr}) {
    d.a.scroll_containers.insert(h.slot);
    d.a.set_rect(h.slot, {10, 0, 100, 50});
    ScrollFacts f;
    f.scrollbar[0] = 15;
    d.a.scroll_facts[h.slot] = f;
  }
  EXPECT_EQ(scrolled_content_rect(d.a, rtl.slot), (Rect{25, 0, 85, 50}));
  EXPECT_EQ(scrolled_content_rect(d.a, ltr.slot), (Rect{10, 0, 85, 50}));
  EXPECT_FALSE(scrolled_content_rect(d.a, plain.slot));
  d.a.set_rect(ltr.slot, {0, 0, 10, 50});
  EXPECT_EQ(scrolled_content_rect(d.a, ltr.slot)->width, 0.0f);
  d.a.scroll_facts[ltr.slot].state = 2;
  EXPECT_FALSE(scrolled_content_rect(d.a, ltr.slot));
}

TEST(NodeQueries, TablesCellsAndPressables) {
  Doc d;
  EXPECT_EQ(table_part_kind(d.a, d.add(NodeKind::View, {{key::semanticTag, t("TR")}}).slot), 255);
  EXPECT_EQ(table_part_kind(d.a, d.add(NodeKind::View, {{key::semanticTag, t("tr")}}).slot), 3);
  EXPECT_EQ(table_part_kind(d.a, d.add(NodeKind::Text, {{key::semanticTag, t("tr")}}).slot), 255);

  NodeHandle table = d.add(NodeKind::View, {{key::semanticTag, t("table")}});
  NodeHandle row = d.add(NodeKind::View, {{key::semanticTag, t("tr")}});
  d.kids(table, {row});
  EXPECT_EQ(table_layout_kind(d.a, table.slot), 0);
  EXPECT_EQ(table_layout_kind(d.a, row.slot), 255);
  NodeHandle block_table = d.add(NodeKind::View, {{key::semanticTag, t("table")}}, record({{prop::display, "block"}}));
  NodeHandle shown = d.add(NodeKind::View, {{key::semanticTag, t("tr")}}, record({{prop::display, "block"}}));
  NodeHandle hidden = d.add(NodeKind::View, {{key::semanticTag, t("tr")}}, record({{prop::display, "none"}}));
  d.kids(block_table, {shown, hidden});
  EXPECT_EQ(table_layout_kind(d.a, block_table.slot), 1);
  EXPECT_EQ(table_layout_kind(d.a, shown.slot), 1);
  EXPECT_EQ(table_layout_kind(d.a, hidden.slot), 255);

  NodeHandle thead = d.add(NodeKind::View, {{key::semanticTag, t("thead")}});
  NodeHandle tr = d.add(NodeKind::View, {{key::semanticTag, t("tr")}});
  NodeHandle th = d.add(NodeKind::View, {{key::semanticTag, t("th")}});
  NodeHandle th_row = d.add(NodeKind::View, {{key::semanticTag, t("th")}, {key::scope, t("row")}});
  NodeHandle direct = d.add(NodeKind::View, {{key::semanticTag, t("th")}});
  d.kids(thead, {tr, direct});
  d.kids(tr, {th, th_row});
  EXPECT_TRUE(is_column_header_cell(d.a, th.slot));
  EXPECT_FALSE(is_column_header_cell(d.a, th_row.slot));
  EXPECT_FALSE(is_column_header_cell(d.a, direct.slot));

  EXPECT_TRUE(is_plain_pressable(d.a, d.add(NodeKind::Pressable, {{key::href, AttributeValue::integer(3)}}).slot));
  EXPECT_FALSE(is_plain_pressable(d.a, d.add(NodeKind::Pressable, {{key::panelHref, t("x")}}).slot));
  EXPECT_TRUE(has_default_block_margins(NodeKind::Text, "p"));
  EXPECT_FALSE(has_default_block_margins(NodeKind::View, "p"));
  EXPECT_TRUE(has_default_block_margins(NodeKind::View, "dd"));
}

TEST(NodeQueries, MenusOnTheDesktopOnly) {
  style::DesignVariant old = style::design_variant();
  for (auto [platform, want_item, want_sep] :
       {std::tuple{style::DesignVariant::Mac, 0, 1}, std::tuple{style::DesignVariant::Default, 255, 255},
        std::tuple{style::DesignVariant::Ios, 255, 255}}) {
    style::set_design_variant(platform);
    Doc d;
    NodeHandle menu = d.add(NodeKind::View, {{key::popover, t("auto")}, {key::accessibilityRole, t("menu")}});
    NodeHandle item = d.add(NodeKind::Control, {{key::type, t("button")}});
    NodeHandle styled = d.add(NodeKind::Control, {{key::type, t("button")}, {key::buttonStyle, t("plain")}});
    NodeHandle sep = d.add(NodeKind::Control, {{key::type, t("button")}, {key::buttonStyle, t("plain")},
                                               {key::semanticTag, t("hr")}});
    d.kids(menu, {item, styled, sep});
    EXPECT_EQ(menu_entry_kind(d.a, item.slot), want_item);
    EXPECT_EQ(menu_entry_kind(d.a, styled.slot), 255);
    EXPECT_EQ(menu_entry_kind(d.a, sep.slot), want_sep);
  }
  style::set_design_variant(old);
}

TEST(NodeQueries, ListRowsHeadersAndZoom) {
  Doc d;
  NodeHandle list = d.add(NodeKind::List, {{key::listRows, AttributeValue::boolean(true)}});
  NodeHandle row = d.add(NodeKind::View);
  NodeHandle swipe = d.add(NodeKind::View, {{key::swipeContent, t("x")}, {key::swipeLeading, t("y")}});
  NodeHandle wrapped = d.add(NodeKind::View);
  d.kids(list, {row, swipe});
  d.kids(swipe, {wrapped});
  EXPECT_EQ(is_list_row(d.a, row.slot), std::pair(true, list.slot));
  EXPECT_EQ(is_list_row(d.a, wrapped.slot).first, false);
  EXPECT_FALSE(is_list_row(d.a, d.add(NodeKind::TextInput).slot).first);

  NodeHandle header = d.add(NodeKind::View, {{key::semanticTag, t("header")}});
  NodeHandle dialog = d.add(NodeKind::View, {{key::semanticTag, t("dialog")}});
  NodeHandle inner = d.add(NodeKind::Text);
  NodeHandle deep = d.add(NodeKind::Text);
  d.kids(header, {inner, dialog});
  d.kids(dialog, {deep});
  EXPECT_TRUE(in_header_or_toolbar(d.a, inner.slot));
  EXPECT_FALSE(in_header_or_toolbar(d.a, deep.slot));
  EXPECT_FALSE(in_header_or_toolbar(d.a, header.slot));

  for (const char* z : {"0", "-2"})
    EXPECT_EQ(web_view_zoom(d.a, d.add(NodeKind::WebView, {}, record({{prop::zoom, z}})).slot), 1.0f) << z;
  EXPECT_EQ(chrome_length_for_variable("grouped-swipe-margin"), 0.0f);
  EXPECT_EQ(chrome_length_for_variable("-loram-nope"), 0.0f);
}

}  // namespace
}  // namespace kernel::arena
