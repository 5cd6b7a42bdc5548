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

// What the reader makes of a text, in brief: one letter per track form
// (L length, P percent, F flex, A auto, m min-content, M max-content, C
// calculation; minmax as "(a,b)", fit-content as "f(a)"), repetitions as
// "r<count>{...}" ("r+" auto-fill, "r*" auto-fit), line names as "[a b]".
std::string shape(const GridTemplate& t) {
  auto b = [](const TrackBreadth& x) -> std::string {
    switch (x.kind) {
      case TrackBreadth::Length: return "L" + std::to_string(static_cast<int>(x.value));
      case TrackBreadth::Percent: return "P" + std::to_string(static_cast<int>(x.value));
      case TrackBreadth::Flex: return "F" + std::to_string(static_cast<int>(x.value));
      case TrackBreadth::Auto: return "A";
      case TrackBreadth::MinContent: return "m";
      case TrackBreadth::MaxContent: return "M";
      case TrackBreadth::Calc: return "C";
    }
    return "?";
  };
  auto size = [&](const TrackSize& s) -> std::string {
    if (s.form == TrackSize::MinMax) return "(" + b(s.min) + "," + b(s.max) + ")";
    if (s.form == TrackSize::FitContent) return "f(" + b(s.min) + ")";
    return b(s.min);
  };
  auto names = [](const LineNames& n) -> std::string {
    if (n.empty()) return "";
    std::string out = "[";
    for (std::size_t i = 0; i < n.size(); ++i) out += (i ? " " : "") + n[i];
    return out + "]";
  };
  // Each entry after its line names, then the last names, space separated.
  auto join = [&](const std::vector<LineNames>& lists, std::size_t count, auto&& entry) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (out.empty() ? "" : " ") + names(lists[i]) + entry(i);
    if (!lists.empty() && !lists.back().empty()) out += (out.empty() ? "" : " ") + names(lists.back());
    return out;
  };
  std::string out = join(t.line_names, t.entries.size(), [&](std::size_t i) -> std::string {
    if (const auto* s = std::get_if<TrackSize>(&t.entries[i])) return size(*s);
    const TrackRepeat& r = std::get<TrackRepeat>(t.entries[i]);
    std::string head = r.kind == TrackRepeat::AutoFill  ? "r+"
                       : r.kind == TrackRepeat::AutoFit ? "r*"
                                                        : "r" + std::to_string(r.count);
    return head + "{" + join(r.line_names, r.tracks.size(), [&](std::size_t k) { return size(r.tracks[k]); }) + "}";
  });
  return out;
}

TEST(GridTemplate, Reader) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> shape;
  };
  const Case cases[] = {
      {"none", ""},
      {"NONE", ""},
      {"100px 1fr auto", "L100 F1 A"},
      {"[a] 10px [b c] 20% [d]", "[a]L10 [b c]P20 [d]"},
      {"minmax(0, 1fr) fit-content(40px) min-content MAX-CONTENT", "(L0,F1) f(L40) m M"},
      {"repeat(3, [x] 1fr) 2fr", "r3{[x]F1} F2"},
      {"repeat(auto-fill, minmax(10px, 1fr))", "r+{(L10,F1)}"},
      {"repeat(auto-fit, 5px [end])", "r*{L5 [end]}"},
      {"calc(10px + 5%) 1in", "C L96"},
      {"[only]", "[only]"},  // no tracks: the admission decides
      {"-5px", "L-5"},       // kept for the admission to refuse
      {"", std::nullopt},
      {"10", std::nullopt},        // a bare number other than zero
      {"10px)", std::nullopt},
      {"repeat(3 1fr)", std::nullopt},
      {"repeat(-1, 1fr)", std::nullopt},
      {"repeat(1.5, 1fr)", std::nullopt},
      {"[a", std::nullopt},
      {"[a,b] 1fr", std::nullopt},
      {"minmax(1fr)", std::nullopt},
      {"banana", std::nullopt},
  };
  for (const Case& c : cases) {
    auto t = parse_grid_template(c.text);
    ASSERT_EQ(t.has_value(), c.shape.has_value()) << c.text;
    if (!t) continue;
    EXPECT_EQ(shape(*t), *c.shape) << c.text;
    EXPECT_EQ(t->text, c.text);
    EXPECT_EQ(t->line_names.size(), t->entries.empty() && c.shape->empty() ? 0u : t->entries.size() + 1) << c.text;
  }
}

}  // namespace
}  // namespace kernel::chrome
