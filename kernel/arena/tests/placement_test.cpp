#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kernel/arena/assembly.h"
#include "kernel/arena/calc_handles.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"

namespace kernel::arena {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

std::shared_ptr<style::StyleRecord> record(
    std::initializer_list<std::pair<style::PropertyId, const char*>> decls) {
  auto r = std::make_shared<style::StyleRecord>();
  for (auto [p, text] : decls) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    auto input = *end == 0 && end != text ? style::StyleInput::number(number) : style::StyleInput::text(text);
    EXPECT_TRUE(style::parse_style_value(*r, p, input).has_value()) << text;
  }
  return r;
}

PlacementContext placed(std::int32_t wmode, float w, std::int32_t hmode, float h, float h2 = 0) {
  PlacementContext p;
  p.width_mode = wmode;
  p.width = w;
  p.height_mode = hmode;
  p.height = h;
  p.second_height = h2;
  return p;
}

TEST(Placement, FixedWidthsAgainstBoxSizing) {
  for (auto [sizing, want] : {std::pair{"content-box", 78.0f}, std::pair{"border-box", 100.0f}}) {
    Arena a;
    NodeHandle n = *a.create_node(NodeKind::View, 1);
    (void)a.set_style(n, record({{prop::box_sizing, sizing}, {prop::padding_left, "10px"}, {prop::padding_right, "10px"},
                                 {prop::border_width_left, "1"}, {prop::border_style_left, "solid"},
                                 {prop::border_width_right, "1"}, {prop::border_style_right, "solid"}}));
    LayoutStyle s = build_node_layout_style(a, n.slot, placed(1, 100, 0, 0));
    EXPECT_EQ(s.size[0], CompactLength::length(want)) << sizing;
    EXPECT_EQ(s.min_size[0], CompactLength::length(want)) << sizing;
    EXPECT_EQ(s.max_size[0], CompactLength::length(want)) << sizing;
  }
}

TEST(Placement, CappedAndBandedModes) {
  Arena a;
  NodeHandle n = *a.create_node(NodeKind::View, 1);
  (void)a.set_style(n, record({{prop::position_type, "relative"}, {prop::box_sizing, "border-box"}}));
  LayoutStyle capped = build_node_layout_style(a, n.slot, placed(3, 300, 0, 0));
  EXPECT_EQ(capped.position, EnginePosition::Absolute);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(capped.inset[i].is_auto()) << i;
  EXPECT_EQ(capped.max_size[0], CompactLength::length(300));

  NodeHandle band = *a.create_node(NodeKind::View, 2);
  LayoutStyle b = build_node_layout_style(a, band.slot, placed(0, 100, 7, 600, 400));
  EXPECT_EQ(b.position, EnginePosition::Absolute);
  EXPECT_EQ(b.inset[2], CompactLength::length(0));
  EXPECT_EQ(b.inset[3], CompactLength::length(200));

  NodeHandle mapped = *a.create_node(NodeKind::View, 3);
  (void)a.set_style(mapped, record({{prop::margin_right, "7px"}, {prop::width, "10px"}, {prop::height, "20px"}}));
  PlacementContext p = placed(0, 100, 0, 100);
  p.side_map[0] = 1;
  p.side_map[1] = 2;
  p.side_map[2] = 3;
  p.side_map[3] = 0;
  LayoutStyle m = build_node_layout_style(a, mapped.slot, p);
  EXPECT_EQ(m.margin[2], CompactLength::length(7));  // top
  EXPECT_EQ(m.size[0], CompactLength::length(20));
  EXPECT_EQ(m.size[1], CompactLength::length(10));
}

TEST(Placement, SafeAreaIgnoringAndDialogs) {
  Arena a;
  for (auto [pad, want] : {std::pair{"50px", 6.0f}, std::pair{"30px", 0.0f}}) {
    NodeHandle n = *a.create_node(NodeKind::View, static_cast<std::uint32_t>(a.slot_count() + 1));
    (void)a.set_style(n, record({{prop::padding_top, pad}}));
    a.safe_area_ignoring.insert(n.slot);
    Arena::SafeAreaFacts f;
    f.kind = 0;
    f.values[0] = 44;
    a.safe_area_facts[n.slot] = f;
    LayoutStyle s = control_defaults_for(a, n.slot);
    EXPECT_EQ(s.display, EngineDisplay::IsolatedBlock);
    ASSERT_TRUE(s.padding[2].is_calc() || s.padding[2].is_length());
    EXPECT_FLOAT_EQ(s.padding[2].is_length() ? s.padding[2].value() : resolve_calc_handle(s.padding[2].handle(), 0), want)
        << pad;
    EXPECT_EQ(s.extras->flags[0], 1);
  }
  NodeHandle dialog = *a.create_node(NodeKind::View, 99);
  (void)a.set_attribute(dialog, key::semanticTag, AttributeValue::text("dialog"));
  EXPECT_EQ(control_defaults_for(a, dialog.slot).display, EngineDisplay::None);
}

}  // namespace
}  // namespace kernel::arena
