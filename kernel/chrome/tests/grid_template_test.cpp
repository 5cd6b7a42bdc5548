#include <gtest/gtest.h>

#include <limits>

#include "kernel/chrome/grid_template.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

namespace prop = kernel::style::prop;

TrackBreadth breadth(TrackBreadth::Kind kind, float value = 0) {
  TrackBreadth b;
  b.kind = kind;
  b.value = value;
  return b;
}
TrackSize px(float v) { return {TrackSize::Single, breadth(TrackBreadth::Length, v), {}}; }
TrackSize fr(float v) { return {TrackSize::Single, breadth(TrackBreadth::Flex, v), {}}; }
TrackSize minmax(TrackBreadth a, TrackBreadth b) { return {TrackSize::MinMax, a, b}; }

TrackRepeat repeat(TrackRepeat::Kind kind, std::uint32_t count, std::vector<TrackSize> tracks) {
  TrackRepeat r;
  r.kind = kind;
  r.count = count;
  r.line_names.resize(tracks.size() + 1);
  r.tracks = std::move(tracks);
  return r;
}

GridTemplate tmpl(std::vector<TrackEntry> entries, std::string text = "tracks") {
  GridTemplate t;
  t.line_names.resize(entries.size() + 1);
  t.entries = std::move(entries);
  t.text = std::move(text);
  return t;
}

// A calculation as the style parser holds it.
style::CalcHandle calc(std::string_view text) {
  style::StyleRecord r;
  EXPECT_TRUE(style::parse_style_value(r, prop::width, style::StyleInput::text(text))) << text;
  const auto* l = std::get_if<style::StyleLength>(&style::read_field(r.style, prop::width));
  EXPECT_TRUE(l && l->tag == style::LengthTag::Calc) << text;
  return l ? l->calc : nullptr;
}

TEST(GridTemplate, AdmissionRules) {
  TrackBreadth container = breadth(TrackBreadth::Calc), mixed = breadth(TrackBreadth::Calc);
  container.calc = calc("calc(10cqw + 1px)");
  mixed.calc = calc("min(10%, 5px)");
  GridTemplate named = tmpl({px(1)});
  named.line_names = {{"Span"}, {}};
  GridTemplate shouting = tmpl({px(1)});
  shouting.line_names = {{}, {"AUTO"}};
  GridTemplate spanner = tmpl({px(1)});
  spanner.line_names = {{"spanner"}, {"a", "b"}};
  GridTemplate short_names = tmpl({px(1), px(2)});
  short_names.line_names.pop_back();
  TrackRepeat named_repeat = repeat(TrackRepeat::Count, 2, {px(1)});
  named_repeat.line_names[1] = {"revert-layer"};
  struct Case {
    const char* what;
    GridTemplate t;
    bool admitted;
  };
  const Case cases[] = {
      {"none", tmpl({}, "none"), true},
      {"NoNe", tmpl({}, "NoNe"), true},
      {"no tracks from other text", tmpl({}, "repeat(auto-fill, 1fr)"), false},
      {"10000 tracks", tmpl({repeat(TrackRepeat::Count, 5000, {px(1), px(1)})}), true},
      {"10002 tracks", tmpl({repeat(TrackRepeat::Count, 5001, {px(1), px(1)})}), false},
      {"10001 tracks over entries", tmpl({px(1), repeat(TrackRepeat::Count, 10000, {px(1)})}), false},
      {"huge count", tmpl({repeat(TrackRepeat::Count, 0xFFFFFFFF, {px(1), px(1)})}), false},
      {"two auto-fill", tmpl({repeat(TrackRepeat::AutoFill, 0, {px(1)}), repeat(TrackRepeat::AutoFit, 0, {px(1)})}),
       false},
      {"auto-fill fixed", tmpl({repeat(TrackRepeat::AutoFill, 0, {px(100)}), px(4)}), true},
      {"auto-fill fr", tmpl({repeat(TrackRepeat::AutoFill, 0, {fr(1)})}), false},
      {"auto-fill beside fr", tmpl({repeat(TrackRepeat::AutoFill, 0, {px(10)}), fr(1)}), false},
      {"auto-fill minmax", tmpl({repeat(TrackRepeat::AutoFit, 0, {minmax(breadth(TrackBreadth::Length, 100),
                                                                            breadth(TrackBreadth::Flex, 1))})}),
       true},
      {"fr beside no auto-fill", tmpl({fr(1), px(2)}), true},
      {"count 0", tmpl({repeat(TrackRepeat::Count, 0, {px(1)})}), false},
      {"empty repeat", tmpl({repeat(TrackRepeat::Count, 3, {})}), false},
      {"negative fr", tmpl({fr(-1)}), false},
      {"negative px in minmax", tmpl({minmax(breadth(TrackBreadth::Length, -1), breadth(TrackBreadth::Auto))}), false},
      {"negative zero", tmpl({px(-0.0f)}), true},
      {"container calc", tmpl({TrackSize{TrackSize::Single, container, {}}}), false},
      {"percent calc", tmpl({TrackSize{TrackSize::Single, mixed, {}}}), true},
      {"line named Span", named, false},
      {"line named AUTO", shouting, false},
      {"line named spanner", spanner, true},
      {"line name lists short", short_names, false},
      {"repeat line names", tmpl({named_repeat}), false},
  };
  for (const Case& k : cases) EXPECT_EQ(grid_template_admitted(k.t), k.admitted) << k.what;
}

TEST(GridTemplate, NonFiniteTrackSizes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(grid_template_finite(tmpl({px(1), fr(2)})));
  EXPECT_FALSE(grid_template_finite(tmpl({px(inf)})));
  EXPECT_FALSE(grid_template_finite(tmpl({repeat(TrackRepeat::Count, 2, {px(1), fr(nan)})})));
  EXPECT_FALSE(grid_template_finite(tmpl({minmax(breadth(TrackBreadth::Auto), breadth(TrackBreadth::Percent, inf))})));
  EXPECT_FALSE(grid_template_admitted(tmpl({px(nan)})));
}

}  // namespace
}  // namespace kernel::chrome
