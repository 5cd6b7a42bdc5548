#include "platform/text/layout.h"

#include <gtest/gtest.h>

#include <map>

#include <cmath>

#include "platform/text/measure.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

class Layout : public ::testing::Test {
 protected:
  FontSet fonts_{testing::test_config(), {}};

  static Spec spec_of(std::string text, double size = 16) {
    Spec spec;
    spec.runs.push_back(text::Run{.text = std::move(text), .size = size});
    return spec;
  }
  Paragraph lay(const Spec& spec, double width, double scale = 1) {
    return layout(fonts_, shape_text(fonts_, spec, scale), width, {.line_scale = scale});
  }
  static std::u16string line_text(const Paragraph& p, std::size_t i) {
    const Line& l = p.lines[i];
    return p.shape->attributed.text.substr(l.start, l.length);
  }
  // The characters a line draws, one per cluster, in visual order.
  static std::u16string drawn(const Line& line, const AttributedText& source) {
    std::u16string out;
    for (const auto& run : line.runs)
      for (std::size_t g = 0; g < run.glyphs.size(); ++g)
        out += run.truncation ? u'\u2026' : source.text[run.clusters[g]];
    return out;
  }
};

TEST_F(Layout, EmptyNowrapAndPre) {
  const auto empty = lay(Spec{}, 100);
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 0);

  Spec nowrap = spec_of("one two three four five six seven");
  nowrap.white_space = 2;
  EXPECT_EQ(lay(nowrap, 40).lines.size(), 1u);

  Spec pre = spec_of("one two three\nfour five");
  pre.white_space = 4;
  const auto p = lay(pre, 40);
  ASSERT_EQ(p.lines.size(), 2u);
  EXPECT_EQ(line_text(p, 0), u"one two three\n");

  // Wrapping text breaks at spaces, trailing spaces hang, lines stack.
  const auto wrapped = lay(spec_of("one two three four five six seven"), 100);
  ASSERT_GT(wrapped.lines.size(), 2u);
  for (std::size_t i = 0; i < wrapped.lines.size(); ++i) {
    const Line& l = wrapped.lines[i];
    EXPECT_LE(l.width - l.trailing_whitespace, 100.0);
    EXPECT_GT(wrapped.line_bottoms[i], wrapped.baselines[i]);
  }
  EXPECT_DOUBLE_EQ(wrapped.height, wrapped.line_bottoms.back());
}

TEST_F(Layout, WidthRoundsUpToSixtyFourthsAndHeightToTheScale) {
  const auto p = lay(spec_of("Wave office"), INFINITY);
  const double natural = p.lines[0].width - p.lines[0].trailing_whitespace;
  EXPECT_EQ(p.width, std::ceil(natural * 64) / 64);
  EXPECT_GE(p.width, natural);

  // Natural heights round up at the line scale; explicit ones stay.
  const Font& font = fonts_.font(16.3, 400, 0, false, 0, 0, 100, {}, {});
  const TextLineBox natural_box = font_line_box(font, std::nullopt, 2);
  const auto scaled = lay(spec_of("Line", 16.3), INFINITY, 2);
  EXPECT_EQ(scaled.height, std::ceil((natural_box.above + natural_box.below) * 2) / 2);
  Spec tall = spec_of("Line");
  tall.runs[0].line_height = 20.3;
  EXPECT_DOUBLE_EQ(lay(tall, INFINITY, 2).height, 20.3);
}

TEST_F(Layout, FontLineBoxes) {
  const Font& font = fonts_.font(16, 400, 0, false, 0, 0, 100, {}, {});
  const LineMetrics m = line_metrics(font);
  const TextLineBox plain = font_line_box(font, std::nullopt, 1);
  EXPECT_EQ(plain.above, std::round(m.ascent) + std::floor(std::round(m.gap) * 0.5));
  EXPECT_FALSE(plain.above_explicit);
  const TextLineBox tall = font_line_box(font, 30, 1);
  EXPECT_DOUBLE_EQ(tall.above + tall.below, 30);
  EXPECT_TRUE(tall.above_explicit && tall.below_explicit);
  // Half the extra height goes above, floored at the scale.
  EXPECT_EQ(tall.above, std::round(m.ascent) +
                            std::floor((30 - std::round(m.ascent) - std::round(m.descent)) * 0.5));
  const TextLineBox unbounded = font_line_box(font, INFINITY, 1);
  EXPECT_EQ(unbounded.above, std::round(m.ascent));
  EXPECT_EQ(unbounded.below, std::round(m.descent));

  TextLineBox box{10, 4, 10, true, false};
  box.include({10, 6, 12, false, true});
  EXPECT_EQ(box, (TextLineBox{10, 6, 12, false, true}));
  box.include({10, 6, 0, true, true});
  EXPECT_EQ(box, (TextLineBox{10, 6, 12, false, true}));
}

TEST_F(Layout, LineClampTruncatesTheLastAllowedLine) {
  Spec spec = spec_of("alpha beta gamma delta epsilon zeta eta theta");
  const auto full = lay(spec, 90);
  ASSERT_GE(full.lines.size(), 3u);
  spec.line_clamp = 2;
  const auto clamped = lay(spec, 90);
  ASSERT_EQ(clamped.lines.size(), 2u);
  const Line& last = clamped.lines[1];
  ASSERT_FALSE(last.runs.empty());
  EXPECT_TRUE(last.runs.back().truncation);
  EXPECT_LE(last.width, 90.0);
  ASSERT_TRUE(clamped.clamped_range.has_value());
  EXPECT_EQ(*clamped.clamped_range, (TextRange{std::int64_t(full.lines[1].start),
                                               std::int64_t(full.lines[1].length)}));
  const LineGeometry g = clamped.geometry();
  EXPECT_EQ(g.clamped, clamped.clamped_range);
  EXPECT_EQ(g.ranges.back(), *clamped.clamped_range);

  // A clamped text whose last allowed line fits and ends it: no ellipsis.
  Spec fits = spec_of("alpha beta");
  fits.line_clamp = 2;
  const auto whole = lay(fits, 200);
  EXPECT_FALSE(whole.clamped_range.has_value());
  EXPECT_FALSE(whole.lines[0].runs.back().truncation);

  // Only the clamp truncates: an ellipsis request alone does not.
  Spec ellipsis = spec_of("alpha beta gamma delta epsilon zeta eta theta");
  ellipsis.ellipsis = true;
  EXPECT_FALSE(lay(ellipsis, 90).clamped_range.has_value());
}

TEST_F(Layout, ClampedLastLineOverflowByHalfAPoint) {
  // One unbreakable word: the last allowed line is the rest of the text.
  Spec spec = spec_of("Supercalifragilistic");
  spec.line_clamp = 1;
  const double natural = lay(spec_of("Supercalifragilistic"), INFINITY).lines[0].width;
  const auto within = lay(spec, natural - 0.5);
  EXPECT_FALSE(within.clamped_range.has_value());
  const auto beyond = lay(spec, natural - 2);
  ASSERT_TRUE(beyond.clamped_range.has_value());
  EXPECT_TRUE(beyond.lines[0].runs.back().truncation);
  // The paragraph keeps the untruncated line's width.
  EXPECT_EQ(beyond.width, std::ceil(natural * 64) / 64);
}

TEST_F(Layout, ClampedLineOfWhiteSpaceKeepsOnlyTheEllipsis) {
  const auto shape = shape_text(fonts_, [] {
    Spec s = spec_of("   \n");
    s.line_clamp = 1;
    return s;
  }());
  const auto line = clamped_line(shape->attributed, 0, 4, 100);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->glyph_count(), 1u);
  EXPECT_TRUE(line->runs.back().truncation);
}

TEST_F(Layout, SoftHyphenShowsOnlyAtALineEnd) {
  const std::string text = "extra\u00ADordinarily long";
  const auto p = lay(spec_of(text), 60);
  ASSERT_GE(p.lines.size(), 2u);
  EXPECT_EQ(line_text(p, 0), u"extra\u00AD");
  // The first line draws a hyphen at its end (a glyph of its own width).
  const Line& first = p.lines[0];
  const auto hyphen = make_line(shape_text(fonts_, spec_of("-"))->attributed, 0, 1);
  const auto bare = make_line(shape_text(fonts_, spec_of("extra"))->attributed, 0, 5);
  EXPECT_NEAR(first.width, bare.width + hyphen.width, 1e-6);
  // Inside a line it stays invisible.
  const auto one = lay(spec_of(text), INFINITY);
  ASSERT_EQ(one.lines.size(), 1u);
  const auto without = lay(spec_of("extraordinarily long"), INFINITY);
  EXPECT_NEAR(one.lines[0].width, without.lines[0].width, 1e-6);
}

TEST_F(Layout, JustifyKeepsLastAndHardBrokenLinesNatural) {
  Spec spec = spec_of("aa bb cc dd ee ff gg\nhh ii jj kk ll mm nn oo");
  spec.align = 3;
  const auto p = lay(spec, 80);
  ASSERT_GE(p.lines.size(), 4u);
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    const Line& l = p.lines[i];
    const char16_t end = p.shape->attributed.text[l.start + l.length - 1];
    const bool natural = i + 1 == p.lines.size() || end == u'\n';
    SCOPED_TRACE(i);
    if (natural)
      EXPECT_LT(l.width - l.trailing_whitespace, 80 - 1);
    else
      EXPECT_NEAR(l.width - l.trailing_whitespace, 80, 1e-6);
  }
}

TEST_F(Layout, InlineBoxesAndEmptyRunsInTheAttributedText) {
  const Font& font = fonts_.font(16, 400, 0, false, 0, 0, 100, {}, {});
  struct Case {
    InlineBox box;
    double scale;
    InlineBoxMetrics metrics;
  };
  const Case cases[] = {
      {{20, 10, 0, 0}, 1, {10, 0, 20}},
      {{20, 10, 0, -3}, 1, {7, 3, 20}},
      {{-5, 10, 0, 0}, 1, {10, 0, 0}},
      {{8, 10, 2, 0}, 0.5, {std::round(line_metrics(font).ascent), 0, 8}},
      {{8, 40, 3, 0}, 1, {40 - std::round(line_metrics(font).descent), std::round(line_metrics(font).descent), 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.align);
    EXPECT_EQ(inline_box_metrics(c.box, font, c.scale), c.metrics);
  }

  Spec spec;
  spec.runs = {text::Run{.text = "ab", .inline_end = 1},
               text::Run{.text = "", .inline_start = 2, .inline_end = 3},
               text::Run{.text = "", .inline_start = 4, .inline_end = 5},
               text::Run{.text = "cd", .inline_start = 6},
               text::Run{.text = "\uFFFC", .box = InlineBox{30, 12, 0, 0}}};
  const auto shape = shape_text(fonts_, spec);
  const AttributedText& text = shape->attributed;
  EXPECT_EQ(text.text, u"abcd\uFFFC");
  ASSERT_EQ(text.empty_runs.size(), 2u);
  EXPECT_EQ(text.empty_runs[0].offset, 2u);
  EXPECT_EQ(text.empty_runs[0].past, 3 + 4 + 5 + 6);
  EXPECT_EQ(text.empty_runs[1].past, 5 + 6);
  EXPECT_EQ(text.style_at(4).box_run, 4u);
  // Every room between "ab" and "cd" follows the "b".
  EXPECT_EQ(text.rooms, (std::map<std::size_t, double>{{1, 1 + 2 + 3 + 4 + 5 + 6}}));
  // The box sets the line's height and adds its width; the rooms add theirs.
  const auto p = layout(fonts_, shape, INFINITY);
  ASSERT_EQ(p.lines.size(), 1u);
  EXPECT_GE(p.baselines[0], 12);
  const auto plain = lay(spec_of("abcd"), INFINITY);
  EXPECT_NEAR(p.lines[0].width, plain.lines[0].width + 30 + 21, 1e-6);
  EXPECT_NEAR(p.lines[0].offset_for(2) - p.lines[0].offset_for(1),
              plain.lines[0].offset_for(2) - plain.lines[0].offset_for(1) + 21, 1e-6);
}

TEST_F(Layout, ClampStyleTabsAndBaseDirections) {
  Spec spec = spec_of("a\tb", 30);
  spec.line_clamp = 2;
  spec.strut = text::Run{.text = "", .size = 10};
  spec.white_space = 1;
  const auto shape = shape_text(fonts_, spec);
  ASSERT_TRUE(shape->attributed.clamp_style.has_value());
  EXPECT_EQ(shape->attributed.clamp_style->font.size, 10);
  ASSERT_TRUE(shape->attributed.tab_interval.has_value());
  const Font& strut = fonts_.font(10, 400, 0, false, 0, 0, 100, {}, {});
  EXPECT_NEAR(*shape->attributed.tab_interval, 8 * advances(strut, u" ")[0], 1e-6);
  spec.white_space = 0;
  EXPECT_FALSE(shape_text(fonts_, spec)->attributed.tab_interval.has_value());

  EXPECT_EQ(paragraph_bases(u"abc", false), (std::vector<BaseDirection>{{0, false}}));
  EXPECT_EQ(paragraph_bases(u"\u05D0\u05D1 x\r\nabc\n123", false),
            (std::vector<BaseDirection>{{0, true}, {6, false}, {10, false}}));
  EXPECT_EQ(paragraph_bases(u"123\u2029abc", true),
            (std::vector<BaseDirection>{{0, true}, {4, false}}));
}

TEST_F(Layout, InkIndexVisitsTheLinesInABand) {
  const auto none = ParagraphInkIndex({}, {});
  EXPECT_EQ(none.leaves(), 1u);
  EXPECT_EQ(none.spans().size(), 2u);
  EXPECT_EQ(none.count(), 0u);
  int visits = 0;
  none.for_each_line(-1e9, 1e9, [&](std::size_t, const auto&) { ++visits; });
  EXPECT_EQ(visits, 0);

  auto p = lay(spec_of("one two three four five six seven eight nine ten eleven"), 50);
  const std::size_t n = p.lines.size();
  ASSERT_GE(n, 5u);
  const auto& ink = p.ink_index();
  EXPECT_GE(ink.leaves(), n);
  EXPECT_LT(ink.leaves(), 2 * n);
  // A band inside the third line's box meets the third line, and at most
  // its neighbours through their two-point margins.
  std::vector<std::size_t> seen;
  const double mid = (p.line_bottoms[1] + p.line_bottoms[2]) / 2;
  ink.for_each_line(mid, mid, [&](std::size_t i, const auto&) { seen.push_back(i); });
  EXPECT_EQ(seen, std::vector<std::size_t>{2});
  seen.clear();
  ink.for_each_line(-1e9, 1e9, [&](std::size_t i, const auto&) { seen.push_back(i); });
  ASSERT_EQ(seen.size(), n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(p.retained_bytes_with_ink(), p.retained_bytes());

  // A line with a non-finite baseline is always visited.
  std::vector<double> baselines = p.baselines;
  baselines[n - 1] = NAN;
  const ParagraphInkIndex odd(p.lines, baselines);
  seen.clear();
  odd.for_each_line(-100, -90, [&](std::size_t i, const auto&) { seen.push_back(i); });
  EXPECT_EQ(seen, std::vector<std::size_t>{n - 1});
}

TEST_F(Layout, DisplayTruncationAndHangingWhiteSpace) {
  auto p = lay(spec_of("display truncation   "), INFINITY);
  const Line& line = p.lines[0];
  const double w = line.width - line.trailing_whitespace;
  EXPECT_GT(line.trailing_whitespace, 0);
  EXPECT_EQ(&p.display_line(0, w - 0.4), &line);
  const Line& cut = p.display_line(0, w - 20);
  EXPECT_NE(&cut, &line);
  EXPECT_LE(cut.width, w - 20);
  EXPECT_TRUE(cut.runs.back().truncation);
  EXPECT_EQ(&p.display_line(0, w - 20), &cut);  // cached for that width

  const AttributedText& text = p.shape->attributed;
  const auto none = [](std::size_t) { return false; };
  EXPECT_EQ(hanging_trailing_width(line, text, 0, 1000, none), line.trailing_whitespace);
  EXPECT_EQ(hanging_trailing_width(line, text, 4, 1000, none), 0);
  // Pre-wrap at the text's end: only what overflows the width hangs.
  EXPECT_EQ(hanging_trailing_width(line, text, 1, 1000, none), 0);
  EXPECT_NEAR(hanging_trailing_width(line, text, 1, line.width - 2, none), 2, 1e-9);

  // A zero width space with room ends the hanging white space.
  const auto zw = lay(spec_of("ab\u200B  "), INFINITY);
  const Line& z = zw.lines[0];
  EXPECT_EQ(hanging_trailing_width(z, zw.shape->attributed, 0, 1000, none), z.trailing_whitespace);
  const double after = hanging_trailing_width(z, zw.shape->attributed, 0, 1000,
                                              [](std::size_t) { return true; });
  EXPECT_NEAR(after, z.trailing_whitespace, 1e-9);  // the spaces after it still hang
  EXPECT_TRUE(needs_truncation(line, 0, 5, 10, INFINITY));
  EXPECT_FALSE(needs_truncation(line, 0, 21, 21, INFINITY));
  EXPECT_FALSE(needs_truncation(line, 0, 21, 21, w - 0.5));
  EXPECT_TRUE(needs_truncation(line, 0, 21, 21, w - 0.6));
}

TEST_F(Layout, OriginsHitTestingAndRectangles) {
  auto p = lay(spec_of("left aligned words here"), 80);
  ASSERT_GE(p.lines.size(), 2u);
  const Line& l0 = p.lines[0];
  const double content = l0.width - l0.trailing_whitespace;
  EXPECT_EQ(p.origin_x(0, 0, 80), 0);
  EXPECT_NEAR(p.origin_x(0, 2, 80), 80 - content, 1e-9);
  EXPECT_NEAR(p.origin_x(0, 1, 80), (80 - content) / 2, 1e-9);
  // Wider than the width: centred answers the left position...
  EXPECT_EQ(p.origin_x(0, 1, 10), 0);
  // ...and a right-to-left line the negative flush-right offset.
  Spec rtl = spec_of("left aligned words here");
  rtl.direction = 1;
  auto r = lay(rtl, 80);
  EXPECT_NEAR(r.origin_x(0, 1, 10), 10 - (r.lines[0].width - r.lines[0].trailing_whitespace), 1e-9);
  // Alignments are physical: left stays left in either direction.
  EXPECT_EQ(r.origin_x(0, 0, 80), 0);
  EXPECT_NEAR(r.origin_x(0, 2, 80), 80 - (r.lines[0].width - r.lines[0].trailing_whitespace), 1e-9);

  // Below the last line: the last line; hit testing finds characters.
  EXPECT_EQ(p.line_index(5, 1e6, 0, 80), p.lines.size() - 1);
  EXPECT_EQ(p.line_index(5, 0, 0, 80), 0u);
  EXPECT_EQ(p.character_index(0, -5), 0);
  EXPECT_EQ(p.character_index(0, 1e6), std::int64_t(l0.length));
  EXPECT_FALSE(lay(Spec{}, 80).line_index(0, 0, 0, 80).has_value());

  const Rect frame{10, 20, 80, 200};
  EXPECT_TRUE(p.line_rects(0, 0, 0, frame, frame).empty());
  EXPECT_TRUE(p.line_rects(-1, 3, 0, frame, frame).empty());
  const auto both = p.line_rects(0, 1000, 0, frame, frame);
  EXPECT_EQ(both.size(), p.lines.size());
  // A visible rectangle above the second line leaves it out.
  const Rect top{10, 20, 80, p.baselines[0]};
  const auto one = p.line_rects(0, 1000, 0, frame, top);
  ASSERT_FALSE(one.empty());
  EXPECT_LT(one.size(), p.lines.size());
  const auto rects = p.selection_rects(0, 4, 0, frame, frame);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NEAR(rects[0].width, l0.offset_for(4), 1e-9);
  EXPECT_EQ(rects[0].x, 10);
  // A zero-width selection extent is one point wide.
  auto zw = lay(spec_of("a\u200Bb"), INFINITY);
  const auto thin = zw.selection_rects(1, 1, 0, frame, frame);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(thin[0].width, 1);
}

TEST_F(Layout, ArabicWithLatinRunsInVisualOrder) {
  Spec spec = spec_of("abc \u0645\u0631\u062D\u0628\u0627 def");
  const auto p = lay(spec, INFINITY);
  ASSERT_EQ(p.lines.size(), 1u);
  const Line& line = p.lines[0];
  ASSERT_GE(line.runs.size(), 3u);
  EXPECT_FALSE(line.runs[0].rtl);
  EXPECT_TRUE(line.runs[1].rtl);
  // The caret before the first Arabic letter is at the right of its run.
  const double run_start = line.runs[0].width();
  EXPECT_NEAR(line.offset_for(4), run_start + line.runs[1].width(), 1e-6);
  EXPECT_EQ(line.index_for(0), 0u);
}

}  // namespace
}  // namespace platform::text
