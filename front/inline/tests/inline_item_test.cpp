#include "front/inline/inline_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace front::inline_text {
namespace {

using core::BatchValue;
using core::ValueList;
using core::ValueMap;

BatchValue rgba(double r, double g, double b, double a) { return BatchValue(ValueList{r, g, b, a}); }
const BatchValue kLabel = BatchValue(ValueMap{{"sys", BatchValue("labelColor")}});

// System colours resolve to fixed greys; lists as the decoder reads them.
std::optional<std::vector<double>> channels(const BatchValue& v, bool dark) {
  if (auto m = v.object(); m && m->contains("sys"))
    return dark ? Color{240, 240, 240, 255} : Color{10, 10, 10, 255};
  return v.srgb_channels(dark);
}
const core::ColorChannels kChannels = channels;
const AppearanceColors kColors{channels, [](bool dark) {
                                 return std::optional<Color>(dark ? Color{200, 200, 200, 255}
                                                                  : Color{50, 50, 50, 255});
                               }};

InlineItem item(ValueMap props, ValueMap style = {}, ValueMap extra = {}) {
  ValueMap fields{{"id", 7.0}, {"parent", 1.0}, {"props", BatchValue(std::move(props))},
                  {"style", BatchValue(std::move(style))}};
  for (const auto& [k, v] : extra) fields.set(k, v);
  return InlineItem::build(core::InlineText::from_object(fields, &kChannels));
}

TEST(InlineItem, PlainItemFromProps) {
  const InlineItem bare = item({});
  EXPECT_EQ(bare.light_run.layout.text, "");
  EXPECT_EQ(bare.light_run.paint.href, "");
  EXPECT_TRUE(bare.light_run.paint.clone_reaches.empty());
  EXPECT_EQ(bare.light_run.paint.background_box, 0u);
  EXPECT_TRUE(bare.box_shown);
  EXPECT_FALSE(bare.pointer_events);

  const InlineItem link = item({{"text", "go"},
                                {"href", "https://example.org"},
                                {"inlineEdges", "4 6"},
                                {"inlineCloneEdges", "1 2 3 4"},
                                {"inlinePad", "1 2 3"},  // wrong count: ignored
                                {"inlineCloneReaches", "9 1 2 3 4;bad;+12 5 6 7 8;1 2 3 4"}});
  EXPECT_EQ(link.light_run.layout.text, "go");
  EXPECT_EQ(link.light_run.paint.href, "https://example.org");
  EXPECT_EQ(link.light_run.layout.inline_start, 4);
  EXPECT_EQ(link.light_run.layout.inline_end, 6);
  EXPECT_EQ(link.light_run.layout.clone_edges, (platform::text::InlineCloneEdges{1, 2, 3, 4}));
  EXPECT_EQ(link.light_run.paint.background_reach, (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_EQ(link.light_run.paint.clone_reaches,
            (std::vector<InlineCloneReach>{{9, 1, 2, 3, 4}, {12, 5, 6, 7, 8}}));
}

TEST(InlineItem, BordersAndBackgroundBox) {
  // Three numbers: no border. Five pieces, one a letter: four widths.
  EXPECT_FALSE(item({{"inlineBorder", "1 2 3"}}).light_run.paint.border);
  const InlineItem bordered = item({{"inlineBorder", "1 x 2 3 4"}},
                                   {{"border_color_top", rgba(255, 0, 0, 255)},
                                    {"border_style_left", "dashed"},
                                    {"border_radius_top_left", 3.0}});
  const auto& border = bordered.light_run.paint.border;
  ASSERT_TRUE(border);
  EXPECT_EQ(border->widths, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(border->colors[0], (Color{255, 0, 0, 255}));
  EXPECT_EQ(border->colors[1], (Color{0, 0, 0, 0}));  // no colour for this side
  EXPECT_EQ(border->styles[3], "dashed");
  EXPECT_EQ(bordered.light_run.paint.background_box, 7u);
  EXPECT_EQ(bordered.light_run.paint.background_radii.size(), 4u);
  // Resolved, a side without a colour takes the current colour.
  const InlineRun dark = bordered.resolved_paint(true, kColors);
  EXPECT_EQ(dark.paint.border->colors[1], (Color{200, 200, 200, 255}));

  // No background, reference or border: radii dropped, no box.
  const InlineItem plain = item({}, {{"border_radius_top_left", 3.0}});
  EXPECT_EQ(plain.light_run.paint.background_box, 0u);
  EXPECT_TRUE(plain.light_run.paint.background_radii.empty());
  EXPECT_EQ(item({}, {{"background_color", kLabel}}).light_run.paint.background_box, 7u);
}

TEST(InlineItem, InlineBoxPlaceholder) {
  const InlineItem boxed = item({{"text", "\xEF\xBF\xBC"}, {"inlineBox", "20 10 0 2"}},
                                {{"background_color", rgba(1, 2, 3, 255)},
                                 {"text_decoration_line", "underline"},
                                 {"text_shadow", BatchValue(ValueMap{{"o", BatchValue(ValueList{1.0, 1.0})}})},
                                 {"text_stroke_width", 2.0},
                                 {"hit_slop_top", 5.0}});
  ASSERT_TRUE(boxed.light_run.layout.box);
  EXPECT_EQ(*boxed.light_run.layout.box, (platform::text::InlineBox{20, 10, 0, 2}));
  EXPECT_TRUE(boxed.light_run.paint.hidden);
  EXPECT_EQ(boxed.hit_slop, InlineHitSlop{});
  const InlineRun r = boxed.resolved_paint(false, kColors);
  EXPECT_FALSE(r.paint.background);
  EXPECT_FALSE(r.paint.border);
  EXPECT_EQ(r.paint.decoration, "");
  EXPECT_FALSE(r.paint.shadow);
  EXPECT_FALSE(r.paint.stroke);
}

TEST(InlineItem, FlagsFromPropsAndStyle) {
  struct Case {
    const char* hidden;
    bool shown;
  };
  for (const Case& c : {Case{"true", false}, Case{"TRUE", true}, Case{"1", true}, Case{"true ", true}})
    EXPECT_EQ(item({{"inlineBoxHidden", c.hidden}}).box_shown, c.shown) << c.hidden;
  EXPECT_EQ(item({}, {{"pointer_events", "auto"}}).pointer_events, std::optional<bool>(true));
  EXPECT_EQ(item({}, {{"pointer_events", "none"}}).pointer_events, std::optional<bool>(false));
  EXPECT_EQ(item({}, {{"hit_slop_left", 4.0}, {"hit_slop_top", -2.0}}).hit_slop,
            (InlineHitSlop{0, 0, 0, 4}));
  EXPECT_EQ(item({}, {{"hit_slop_left", 4.0}, {"overflow_x", "hidden"}}).hit_slop, InlineHitSlop{});
  const InlineItem handled = item({}, {}, {{"handlers", BatchValue(ValueList{"press"})}, {"paint", true}});
  EXPECT_EQ(handled.handlers, std::set<std::string>{"press"});
  EXPECT_TRUE(handled.paints);
  EXPECT_TRUE(item({}, {{"text_color", kLabel}}).has_scheme_color);
  EXPECT_TRUE(item({}, {{"text_stroke_color", BatchValue(ValueList{rgba(0, 0, 0, 255), rgba(9, 9, 9, 255)})}})
                  .has_scheme_color);
  EXPECT_FALSE(item({}, {{"text_color", rgba(1, 2, 3, 255)}}).has_scheme_color);
}

TEST(InlineItem, ResolvedColoursPerAppearance) {
  const InlineItem pair = item({{"text", "a"}},
                               {{"text_color", BatchValue(ValueList{rgba(1, 1, 1, 255), rgba(2, 2, 2, 255)})},
                                {"background_color", rgba(0, 0, 0, 0)}});
  EXPECT_EQ(pair.resolved_paint(false, kColors).paint.color, (Color{1, 1, 1, 255}));
  EXPECT_EQ(pair.resolved_paint(true, kColors).paint.color, (Color{2, 2, 2, 255}));
  EXPECT_FALSE(pair.resolved_paint(false, kColors).paint.background);  // transparent

  const InlineItem sys = item({{"text", "a"}}, {{"text_color", kLabel}});
  EXPECT_EQ(sys.resolved_paint(true, kColors).paint.color, (Color{240, 240, 240, 255}));

  // No text colour: the platform's text colour, else black or white.
  const InlineItem none = item({{"text", "a"}});
  EXPECT_EQ(none.resolved_paint(true, kColors).paint.color, (Color{200, 200, 200, 255}));
  EXPECT_EQ(none.resolved_paint(true, AppearanceColors{channels, {}}).paint.color,
            (Color{255, 255, 255, 255}));
  EXPECT_EQ(none.resolved_paint(false, AppearanceColors{channels, {}}).paint.color,
            (Color{0, 0, 0, 255}));
}

TEST(InlineItem, ResolvedShadowStrokeDecorationAndOpacity) {
  const InlineItem styled = item(
      {{"text", "a"}},
      {{"text_color", rgba(9, 8, 7, 255)},
       {"font_size", 20.0},
       {"text_shadow", BatchValue(ValueMap{{"o", BatchValue(ValueList{1.0, 2.0})}, {"b", -3.0}})},
       {"text_stroke_width", 1.5},
       {"text_decoration_style", "wavy"}},
      {{"opacity", 0.4}});
  const InlineRun r = styled.resolved_paint(false, kColors);
  EXPECT_EQ(r.paint.shadow, (std::vector<double>{1, 2, 0, 9, 8, 7, 255}));
  EXPECT_EQ(r.paint.stroke, (std::vector<double>{1.5, 9, 8, 7, 255}));
  EXPECT_EQ(r.paint.decoration_spec.own.style, platform::text::TextDecorationStyle::wavy);
  EXPECT_EQ(r.paint.decoration_spec.own.font_size, 20);
  EXPECT_EQ(r.paint.decoration_spec.own.box_id, 7);
  EXPECT_EQ(r.paint.opacity, (std::vector<InlineOpacity>{{7, 0.4}}));
  EXPECT_EQ(r.paint.background_opacity, r.paint.opacity);

  const InlineRun plain = item({{"text", "a"}}).resolved_paint(false, kColors);
  EXPECT_EQ(plain.paint.decoration_spec.own, platform::text::DecorationStroke{});
  EXPECT_TRUE(plain.paint.opacity.empty());
  EXPECT_FALSE(plain.paint.shadow);
  EXPECT_FALSE(plain.paint.stroke);
}

TEST(InlineRecords, RadiiSlopAndHashes) {
  const auto radius = core::InlineRadius::from_value(BatchValue(ValueMap{{"px", 4.0}, {"pct", 50.0}}));
  EXPECT_EQ(resolved_radius(radius, 10), 9);
  EXPECT_EQ(resolved_radius(core::InlineRadius::from_value(BatchValue(ValueMap{{"px", -3.0}})), 10), 0);
  EXPECT_TRUE(radius_is_zero(core::InlineRadius::from_value(BatchValue("x"))));
  EXPECT_FALSE(radius_is_zero(radius));

  EXPECT_EQ((InlineHitSlop{1, 2, 3, 4}.outset({10, 10, 5, 5})), (platform::text::Rect{6, 9, 11, 9}));

  auto hash_of = [](const OuterBackground& b) {
    TextHasher h;
    b.hash(h);
    return h.finish();
  };
  OuterBackground a;
  a.opacity = {{3, 0.5}};
  a.color = {1, 2, 3, 255};
  a.box = 3;
  a.radii = {radius};
  OuterBackground b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(hash_of(a), hash_of(b));
  b.before = -0.0;  // both zeros alike
  EXPECT_EQ(hash_of(a), hash_of(b));
  b.clone = true;
  EXPECT_NE(a, b);
  EXPECT_NE(hash_of(a), hash_of(b));
}

}  // namespace
}  // namespace front::inline_text
