#include "platform/text/glyphs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/layout.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

class Glyphs : public ::testing::Test {
 protected:
  FontSet fonts_{testing::test_config(), {}};
  static Spec spec_of(std::string text) {
    Spec spec;
    spec.runs.push_back(text::Run{.text = std::move(text), .size = 16});
    return spec;
  }
  Paragraph lay(const Spec& spec, double width) { return layout(fonts_, shape_text(fonts_, spec), width); }
};

TEST_F(Glyphs, SnapshotsOfPlainParagraphsOnly) {
  auto p = lay(spec_of("plain words on lines"), 80);
  const auto glyphs = measure_glyphs(p, 80);
  ASSERT_TRUE(glyphs.has_value());
  ASSERT_EQ(glyphs->lines.size(), p.lines.size());
  EXPECT_TRUE(glyphs->fixed_origin);
  EXPECT_FALSE(glyphs->has_color_glyphs);
  const auto& first = glyphs->lines[0];
  EXPECT_FALSE(first.cached_ink.has_value());  // deferred until asked
  const Rect ink = first.ink();
  EXPECT_GT(ink.width, 0);
  EXPECT_EQ(first.with_ink().cached_ink, ink);
  EXPECT_EQ(first.box, (Rect{0, -p.lines[0].ascent, p.lines[0].width,
                             p.lines[0].ascent + p.lines[0].descent}));
  std::int64_t bytes = 32;
  for (const auto& l : glyphs->lines) {
    bytes += 128;
    for (const auto& r : l.runs) bytes += 280 + 18 * std::int64_t(r.glyphs.size());
  }
  EXPECT_EQ(glyphs->estimated_bytes(), bytes);

  Spec right = spec_of("plain words on lines");
  right.align = 2;
  auto r = lay(right, 80);
  const auto right_glyphs = measure_glyphs(r, 80);
  ASSERT_TRUE(right_glyphs.has_value());
  EXPECT_FALSE(right_glyphs->fixed_origin);
  EXPECT_EQ(right_glyphs->lines[0].origin, r.origin_x(0, 2, 80));

  struct Case {
    const char* what;
    Spec spec;
  };
  std::vector<Case> refused;
  refused.push_back({"long", spec_of(std::string(1025, 'a'))});
  refused.push_back({"clamped", [] { auto s = spec_of("a b"); s.line_clamp = 1; return s; }()});
  refused.push_back({"ellipsis", [] { auto s = spec_of("a b"); s.ellipsis = true; return s; }()});
  refused.push_back({"justified", [] { auto s = spec_of("a b"); s.align = 3; return s; }()});
  refused.push_back({"box", [] {
                       auto s = spec_of("a");
                       s.runs.push_back(text::Run{.text = "\uFFFC", .box = InlineBox{4, 4, 0, 0}});
                       return s;
                     }()});
  for (auto& c : refused) {
    auto q = lay(c.spec, 80);
    EXPECT_FALSE(measure_glyphs(q, 80).has_value()) << c.what;
  }
  auto longest = lay(spec_of(std::string(1024, 'a')), 80);
  EXPECT_TRUE(measure_glyphs(longest, 80).has_value());
}

TEST_F(Glyphs, SelectionRunsSpansAndExtents) {
  TextSelectionSpan a{{0, 10}, false, false, false}, b{{10, 20}, false, false, false},
      c{{25, 30}, false, false, false};
  EXPECT_EQ(merged_extents({a, b, c}), (std::vector<std::pair<double, double>>{{0, 20}, {25, 30}}));

  // Latin, then Arabic (one right-to-left run), then Latin.
  auto p = lay(spec_of("abc \u0645\u0631\u062D\u0628\u0627 def"), INFINITY);
  const Line& line = p.lines[0];
  const auto runs = selection_runs(line);
  ASSERT_GE(runs.size(), 3u);
  EXPECT_FALSE(runs[0].rtl);
  EXPECT_TRUE(runs[1].rtl);
  EXPECT_GT(runs[1].start, runs[1].end);  // the leading edge of a right-to-left run is its right
  EXPECT_EQ(runs[0].glyphs, (std::pair<std::int64_t, std::int64_t>{0, 3}));
  auto offset = [&](std::int64_t at) { return line.offset_for(std::size_t(at)); };
  const auto arabic = selection_spans(5, 3, runs, offset);
  ASSERT_EQ(arabic.size(), 1u);
  EXPECT_TRUE(arabic[0].rtl);
  EXPECT_LT(arabic[0].extent.first, arabic[0].extent.second);
  EXPECT_TRUE(arabic[0].contains_start && arabic[0].contains_end);
  // A range over all three runs: spans sorted by x, start and end marked.
  const auto all = selection_spans(1, 12, runs, offset);
  ASSERT_EQ(all.size(), 3u);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].extent.first, all[i].extent.first);
  EXPECT_TRUE(all.front().contains_start);
  EXPECT_TRUE(all.back().contains_end);
  EXPECT_EQ(merged_extents(all).size(), 1u);
}

}  // namespace
}  // namespace platform::text
