#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/fault.h"
#include "kernel/arena/bar_layout.h"
#include "kernel/arena/calc_handles.h"
#include "kernel/arena/lengths.h"
#include "kernel/arena/regions.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"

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
    EXPECT_TRUE(style::parse_style_value(*r, p, input).has_value()) << text;
  }
  return r;
}

TEST(LengthHelpers, HandleArithmetic) {
  LayoutStyle keep;
  LoweringScope scope;
  EXPECT_TRUE(length_auto_plus_px(CompactLength::automatic(), 0).is_auto());
  EXPECT_EQ(length_auto_plus_px(CompactLength::automatic(), 12), CompactLength::length(12));
  CompactLength once = length_plus_px(CompactLength::percent(0.5f), 10);
  ASSERT_TRUE(once.is_calc());
  EXPECT_FLOAT_EQ(resolve_calc_handle(once.handle(), 100), 60);
  CompactLength twice = length_plus_px(once, 10);
  EXPECT_FLOAT_EQ(resolve_calc_handle(twice.handle(), 100), 70);
  EXPECT_EQ(length_minus_px_floor(CompactLength::length(4), 10), CompactLength::length(0));
  CompactLength floor = length_minus_px_floor(CompactLength::percent(0.5f), 10);
  EXPECT_FLOAT_EQ(resolve_calc_handle(floor.handle(), 100), 40);
  EXPECT_FLOAT_EQ(resolve_calc_handle(floor.handle(), 10), 0);
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault(
      [] { (void)length_auto_plus_px(CompactLength::tagged(CompactLength::MinContent), 3); }, message));
  EXPECT_NE(message.find("invalid tag"), std::string::npos);

  CompactLength a = CompactLength::length(3), b = CompactLength::percent(0.2f),
                c = CompactLength::automatic();
  resolve_auto_lengths(a, b, c);
  EXPECT_EQ(a, CompactLength::length(3));
  EXPECT_EQ(b, CompactLength::length(0));
  EXPECT_TRUE(c.is_auto());
  scope.close(keep);
}

TEST(LengthHelpers, TableDefaultsAndMinimumSizes) {
  EXPECT_EQ(border_spacing_pair(*record({}), false), std::pair(2.0f, 2.0f));
  EXPECT_EQ(border_spacing_pair(*record({}), true), std::pair(0.0f, 0.0f));
  EXPECT_EQ(border_spacing_pair(*record({{prop::border_spacing, "12"}}), true), std::pair(8.0f, 16.0f));
  EXPECT_EQ(border_spacing_pair(*record({{prop::border_spacing, "4"}}), true), std::pair(0.0f, 0.0f));

  LengthContext cx;
  LayoutStyle keep;
  LoweringScope scope;
  auto px = max_length_of_properties(*record({{prop::width, "100px"}, {prop::min_width, "150px"}}), cx,
                                     prop::width, prop::min_width);
  EXPECT_EQ(px, CompactLength::length(150));
  auto mixed = max_length_of_properties(*record({{prop::width, "50%"}, {prop::min_width, "100px"}}), cx,
                                        prop::width, prop::min_width);
  ASSERT_TRUE(mixed && mixed->is_calc());
  EXPECT_FLOAT_EQ(resolve_calc_handle(mixed->handle(), 400), 200);
  EXPECT_FLOAT_EQ(resolve_calc_handle(mixed->handle(), 100), 100);
  EXPECT_FALSE(max_length_of_properties(*record({}), cx, prop::width, prop::min_width));
  scope.close(keep);

  LayoutStyle cell;
  mark_unset_insets(*record({{prop::padding_top, "3px"}}), prop::padding_left, prop::padding_right, false, cell);
  EXPECT_EQ(cell.padding[0], CompactLength::length(1));
  EXPECT_EQ(cell.padding[2], CompactLength::length(0));  // declared: left alone
  EXPECT_EQ(cell.padding[3], CompactLength::length(1));
}

TEST(MultiColumn, MetricsAndViewBoxes) {
  Arena a;
  NodeHandle cols = *a.create_node(NodeKind::View, 1);
  (void)a.set_style(cols, record({{prop::column_count, "3"}}));
  auto m = column_layout_for(a, cols.slot);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->count, 3);
  EXPECT_EQ(m->width_is_length, 0u);
  EXPECT_EQ(m->gap, 16.0f);
  NodeHandle gaps = *a.create_node(NodeKind::View, 2);
  // The parser refuses a negative gap; a stored one still reads as 0.
  auto negative = record({{prop::column_count, "2"}, {prop::column_width, "0px"}});
  style::write_field(negative->style, prop::column_gap) = -4.0f;
  negative->declared.set(prop::column_gap);
  (void)a.set_style(gaps, negative);
  auto g = column_layout_for(a, gaps.slot);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->gap, 0.0f);
  EXPECT_EQ(g->width, 1.0f);
  NodeHandle flex = *a.create_node(NodeKind::View, 3);
  (void)a.set_style(flex, record({{prop::column_count, "2"}, {prop::display, "flex"}}));
  EXPECT_FALSE(column_layout_for(a, flex.slot));

  struct Case {
    const char* text;
    std::optional<ViewBox> want;
  } cases[] = {
      {"0 0 100 50", ViewBox{0, 0, 100, 50}},
      {"0,0 10 10", ViewBox{0, 0, 10, 10}},
      {" 0 0 10 10 ", ViewBox{0, 0, 10, 10}},
      {"0,0,,10,10", ViewBox{0, 0, 10, 10}},
      {"0 0 -1 5", std::nullopt},
      {"0 0 10", std::nullopt},
      {"0 0 10 10 10", std::nullopt},
      {"0 0 1e39 1", std::nullopt},
      {"0 0 ten 1", std::nullopt},
  };
  for (const Case& c : cases) {
    AttributeList attrs;
    attrs.set(key::viewBox, AttributeValue::text(c.text));
    EXPECT_EQ(parse_view_box_attribute(attrs), c.want) << c.text;
  }
}

TEST(Regions, OwnerInsetsFollowTheLastInFlowChild) {
  Arena a;
  NodeHandle content = *a.create_node(NodeKind::View, 1);
  NodeHandle kept = *a.create_node(NodeKind::View, 2);
  NodeHandle tab = *a.create_node(NodeKind::View, 3);
  NodeHandle floating = *a.create_node(NodeKind::View, 4);
  (void)a.set_style(floating, record({{prop::position_type, "absolute"}}));
  (void)a.set_children(content, {kept, tab, floating});
  a.region_registrations.push_back({content.slot, 0, 1, 2, 30, 4});
  // The last in-flow child (the absolute one is skipped) is registered with
  // kind 4 and a positive second number: the bottom inset goes.
  a.region_registrations.push_back({tab.slot, 4, 0, 5, 0, 0});
  EXPECT_EQ(owner_region_insets(a, content.slot), (EdgeInsets{1, 2, 0, 4}));
  a.region_registrations.back().b = 0;
  EXPECT_EQ(owner_region_insets(a, content.slot), (EdgeInsets{1, 2, 30, 4}));
  a.region_registrations[0].c = 0;
  EXPECT_EQ(owner_region_insets(a, content.slot), (EdgeInsets{1, 2, 0, 4}));

  a.region_registrations.push_back({kept.slot, 1, 0, 0, 0, 0});
  EXPECT_FALSE(meets_owner_boundary(a, kept.slot, false, false));
  EXPECT_TRUE(meets_owner_boundary(a, kept.slot, true, false));
}

TEST(Regions, SafeAreaBarEdgesAndSizes) {
  Arena a;
  NodeHandle parent = *a.create_node(NodeKind::View, 1);
  NodeHandle start = *a.create_node(NodeKind::View, 2);
  (void)a.set_style(parent, record({{prop::direction, "rtl"}}));
  (void)a.set_children(parent, {start});
  a.safe_area_bar_nodes.insert(start.slot);
  auto r = std::make_shared<style::StyleRecord>();
  style::write_field(r->style, prop::safe_area_bar) = std::uint32_t{1u << 4};  // start
  (void)a.set_style(start, r);
  EXPECT_EQ(safe_area_bar_edge(a, start.slot), std::pair(true, 1u));
  auto both = std::make_shared<style::StyleRecord>();
  style::write_field(both->style, prop::safe_area_bar) = std::uint32_t{(1u << 0) | (1u << 3)};
  (void)a.set_style(start, both);
  EXPECT_FALSE(safe_area_bar_edge(a, start.slot).first);

  a.size_requests.insert(start.slot);
  a.fallback_sizes[start.slot] = std::pair(3.0f, 4.0f);
  EXPECT_EQ(node_size_override(a, start.slot), std::pair(3.0f, 4.0f));
  a.measured_sizes[start.slot] = {5, 6};
  EXPECT_EQ(node_size_override(a, start.slot), std::pair(5.0f, 6.0f));
  EXPECT_FALSE(node_size_override(a, parent.slot));

  a.keyboard_frames[start.slot] = KeyboardFrame{0, 500, 300, 200, 0, 300, 700};
  MeasuredSize tall{{0, 0}, {3, 900}};
  EXPECT_EQ(keyboard_clamped_size(a, start.slot, tall).height.value, 900.0f);
  a.keyboard_frames[start.slot].visible = 1;
  EXPECT_EQ(keyboard_clamped_size(a, start.slot, tall).height.value, 700.0f);
}

TEST(BarOffsets, AbsoluteBarsDeriveTheFarEdge) {
  for (auto [mode, want_bottom, want_flag] : {std::tuple{0, 756.0f, 1}, std::tuple{1, 0.0f, 0}}) {
    Arena a;
    NodeHandle bar = *a.create_node(NodeKind::View, 1);
    (void)a.set_style(bar, record({{prop::position_type, "absolute"}, {prop::top, "0px"}, {prop::height, "44px"}}));
    BarPlacement p;
    p.width_mode = 5;  // not placed horizontally
    p.height_mode = mode;
    p.height = 800;
    register_bar(a, bar.slot, p, BarPlacement{});
    BarOffsets o = bar_offsets_in_pass(a, *bar_record_of(a, bar.slot));
    EXPECT_EQ(o.offsets.top, 0.0f) << mode;
    EXPECT_EQ(o.offsets.bottom, want_bottom) << mode;
    EXPECT_EQ(o.derived[2], want_flag) << mode;
  }
  Arena a;
  NodeHandle plain = *a.create_node(NodeKind::View, 1);
  BarPlacement p;
  p.width_mode = 0;
  p.height_mode = 0;
  register_bar(a, plain.slot, p, BarPlacement{});
  EXPECT_EQ(bar_offsets_in_pass(a, *bar_record_of(a, plain.slot)), BarOffsets{});
}

TEST(SafeAreas, InsetsIgnoresAndTheKeyboard) {
  Arena a;
  NodeHandle bar = *a.create_node(NodeKind::View, 1);
  BarPlacement p;
  p.width_mode = 0;
  register_bar(a, bar.slot, p, BarPlacement{});
  a.safe_area_insets[bar.slot] = EdgeInsets{47, 0, 34, 0};
  const BarRecord& rec = *bar_record_of(a, bar.slot);
  EXPECT_EQ(safe_area_insets_for(a, rec, {}, true, true), (EdgeInsets{47, 0, 34, 0}));
  EXPECT_EQ(safe_area_insets_for(a, rec, {756, 0, 0, 0}, true, true).top, 0.0f);
  (void)a.set_attribute(bar, key::navigationBar, AttributeValue::text("transparent"));
  EXPECT_EQ(safe_area_insets_for(a, rec, {}, true, true).top, 0.0f);
  EXPECT_EQ(safe_area_insets_for(a, rec, {}, false, true).top, 47.0f);

  auto r = std::make_shared<style::StyleRecord>();
  style::write_field(r->style, prop::safe_area_ignore) = std::uint32_t{1};  // container region only
  (void)a.set_style(bar, r);
  EXPECT_EQ(safe_area_ignored_edges(a, bar.slot, SafeAreaRegion::Container), (IgnoredEdges{1, 1, 1, 1}));
  EXPECT_EQ(safe_area_ignored_edges(a, bar.slot, SafeAreaRegion::Keyboard), IgnoredEdges{});

  a.keyboard_frames[bar.slot] = KeyboardFrame{0, -300, 300, 200, 1, 300, 700};
  EXPECT_EQ(keyboard_insets_for(a, bar.slot).bottom, 0.0f);  // above the container
  a.keyboard_frames[bar.slot].y = 400;
  EXPECT_EQ(keyboard_insets_for(a, bar.slot).bottom, 300.0f);
}

}  // namespace
}  // namespace kernel::arena
