#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kernel/arena/lower.h"
#include "kernel/style/parser.h"

namespace kernel::arena {
namespace {

namespace prop = kernel::style::prop;
using style::StyleLength;

std::shared_ptr<const style::StyleRecord> record(
    std::initializer_list<std::pair<style::PropertyId, const char*>> decls) {
  auto r = std::make_shared<style::StyleRecord>();
  for (auto [p, text] : decls) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    auto input = *end == 0 && end != text ? style::StyleInput::number(number)
                                          : style::StyleInput::text(text);
    EXPECT_TRUE(style::parse_style_value(*r, p, input).has_value()) << text;
  }
  return r;
}

TEST(LayoutLowering, OverflowPairs) {
  LengthContext cx;
  struct Case {
    NodeKind kind;
    const char* x;
    const char* y;
    EngineOverflow want_x, want_y;
  } cases[] = {
      {NodeKind::ScrollView, nullptr, nullptr, EngineOverflow::Scroll, EngineOverflow::Scroll},
      {NodeKind::View, nullptr, nullptr, EngineOverflow::Visible, EngineOverflow::Visible},
      {NodeKind::View, "clip", "visible", EngineOverflow::Clip, EngineOverflow::Visible},
      {NodeKind::View, "clip", "hidden", EngineOverflow::Hidden, EngineOverflow::Hidden},
      {NodeKind::View, "visible", "auto", EngineOverflow::Scroll, EngineOverflow::Scroll},
      {NodeKind::List, nullptr, "visible", EngineOverflow::Visible, EngineOverflow::Visible},
  };
  for (const Case& c : cases) {
    auto r = std::make_shared<style::StyleRecord>();
    if (c.x) {
      ASSERT_TRUE(style::parse_style_value(*r, prop::overflow_x, style::StyleInput::text(c.x)));
    }
    if (c.y) {
      ASSERT_TRUE(style::parse_style_value(*r, prop::overflow_y, style::StyleInput::text(c.y)));
    }
    LayoutStyle s = build_layout_style(r, c.kind, cx);
    EXPECT_EQ(s.overflow_x, c.want_x) << (c.x ? c.x : "-") << "/" << (c.y ? c.y : "-");
    EXPECT_EQ(s.overflow_y, c.want_y) << (c.x ? c.x : "-") << "/" << (c.y ? c.y : "-");
  }
}

TEST(LayoutLowering, CellModeSnapsMarginsAndBorders) {
  LengthContext cx;
  cx.cell_mode_lengths = 1;
  cx.cell_mode_borders = 1;
  auto r = record({{prop::margin_top, "20px"},
                   {prop::margin_left, "13px"},
                   {prop::margin_right, "12px"},
                   {prop::margin_bottom, "-25px"},
                   {prop::border_width_top, "0.5"},
                   {prop::border_width_right, "0.5"},
                   {prop::border_width_bottom, "0.5"},
                   {prop::border_width_left, "0.5"},
                   {prop::border_style_top, "solid"},
                   {prop::border_style_right, "solid"},
                   {prop::border_style_bottom, "solid"},
                   {prop::border_style_left, "solid"}});
  LayoutStyle s = build_layout_style(r, NodeKind::View, cx);
  // left, right, top, bottom
  EXPECT_EQ(s.margin[0], CompactLength::length(16));
  EXPECT_EQ(s.margin[1], CompactLength::length(8));
  EXPECT_EQ(s.margin[2], CompactLength::length(16));
  EXPECT_EQ(s.margin[3], CompactLength::length(-32));
  EXPECT_EQ(s.border[0], CompactLength::length(8));
  EXPECT_EQ(s.border[2], CompactLength::length(16));

  StyleLength mixed = StyleLength::make(style::LengthTag::PercentPx, 10);
  EXPECT_EQ(snap_length_to_cell(mixed, cx, 16), mixed);
}

TEST(LayoutLowering, DevicePixelBordersAndHiddenStyles) {
  LengthContext cx;
  cx.device_pixel_snap = 1;
  cx.device_scale = 2;
  auto thin = record({{prop::border_width_top, "0.2"}, {prop::border_style_top, "solid"},
                      {prop::border_width_left, "1.3"}, {prop::border_style_left, "dashed"},
                      {prop::border_width_right, "3"}});
  auto w = snap_border_widths(*thin, cx);
  EXPECT_FLOAT_EQ(w[0], 0.5f);
  EXPECT_FLOAT_EQ(w[3], 1.0f);
  EXPECT_EQ(w[1], 0.0f);  // style none: no border
}

TEST(LayoutLowering, AspectRatiosDisplayAndExtras) {
  LengthContext cx;
  for (const char* ratio : {"0 / 1", "16 / 0"}) {
    LayoutStyle s = build_layout_style(record({{prop::aspect_ratio, ratio}}), NodeKind::View, cx);
    EXPECT_EQ(s.aspect_ratio_present, 0u) << ratio;
  }
  LayoutStyle wide = build_layout_style(record({{prop::aspect_ratio, "16 / 9"}}), NodeKind::View, cx);
  EXPECT_EQ(wide.aspect_ratio_present, 1u);
  EXPECT_FLOAT_EQ(wide.aspect_ratio, 16.0f / 9.0f);

  LayoutStyle head = build_layout_style(record({{prop::display, "flex"}}), NodeKind::Head, cx);
  EXPECT_EQ(head.display, EngineDisplay::None);
  LayoutStyle flex = build_layout_style(record({{prop::display, "flex"}}), NodeKind::View, cx);
  EXPECT_EQ(flex.display, EngineDisplay::Flex);
  EXPECT_FALSE(flex.extras);
  LayoutStyle sticky = build_layout_style(
      record({{prop::position_type, "sticky"}, {prop::top, "4px"}}), NodeKind::View, cx);
  EXPECT_EQ(sticky.position, EnginePosition::Relative);
  EXPECT_TRUE(sticky.inset[2].is_auto());
  LayoutStyle input = build_layout_style(record({}), NodeKind::TextInput, cx);
  EXPECT_EQ(input.form_control[0], 1);
  EXPECT_EQ(input.box_sizing, 1);  // content-box
}

TEST(LayoutLowering, PercentagesPlusPixelsArePinnedHandles) {
  LengthContext cx;
  LayoutStyle s = build_layout_style(record({{prop::width, "calc(50% + 10px)"},
                                             {prop::padding_left, "10%"}}),
                                     NodeKind::View, cx);
  ASSERT_TRUE(s.size[0].is_calc());
  EXPECT_FLOAT_EQ(resolve_calc_handle(s.size[0].handle(), 200), 110);
  EXPECT_EQ(s.padding[0], CompactLength::percent(0.1f));
  ASSERT_TRUE(s.extras);
  EXPECT_EQ(s.extras->pinned.size(), 1u);
}

TEST(PixelResolution, PercentagesPixelsAndLimits) {
  LengthContext cx;
  StyleLength mixed = StyleLength::make(style::LengthTag::PercentPx, 25);
  mixed.value2 = 10;
  struct Case {
    StyleLength v;
    float basis;
    float want;
  } cases[] = {
      {StyleLength::percent(50), 300, 150},
      {StyleLength::percent(50), 0, 0},
      {mixed, 200, 60},
      {StyleLength::px(1e9f), 0, 1e9f},
      {StyleLength::percent(1e9f), 100, 33554432.0f},
      {StyleLength::sizing(1), 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_calc_px(c.v, cx, c.basis), c.want);
}

TEST(PixelResolution, VarReferencesAreFoundInFallbacksAndBlocks) {
  std::vector<std::string> names;
  visit_var_references("calc((var(--a) + 2px) * VAR(--b, var(--c)))",
                       [&](std::string_view n) { names.emplace_back(n); });
  EXPECT_EQ(names, (std::vector<std::string>{"--a", "--b", "--c"}));
}

TEST(PixelResolution, SegmentsOutsideTheContext) {
  LengthContext cx;
  cx.env.segment_columns = 2;
  cx.env.segment_rows = 1;
  cx.env.segments.resize(2);
  StyleLength seg = StyleLength::make(style::LengthTag::Segment);
  seg.b0 = 1;
  EXPECT_FALSE(value_outside_context(seg, cx));
  seg.b0 = 2;
  EXPECT_TRUE(value_outside_context(seg, cx));
  seg.b0 = 0;
  seg.b1 = 1;
  EXPECT_TRUE(value_outside_context(seg, cx));
}

}  // namespace
}  // namespace kernel::arena
