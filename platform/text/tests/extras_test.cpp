#include "platform/text/shaping_extras.h"

#include <gtest/gtest.h>

#include <map>

#include <cmath>

#include "platform/text/layout.h"
#include "platform/text/measure.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

TEST(TextBoxTrim, AmountsAndTheirApplication) {
  const TrimEdges edges{16, 14, 10, 4};
  struct Case {
    int trim, over, under;
    TrimAmounts amounts;
  };
  const Case cases[] = {
      {0, 1, 0, {0, 0}},
      {1, 1, 0, {6, 0}},   // baseline 20 to the cap height 14
      {1, 2, 0, {10, 0}},  // to the x-height
      {1, 0, 0, {4, 0}},   // to the ascent
      {2, 0, 1, {0, 10}},  // the height ends at the last baseline (50 of 60)
      {3, 0, 0, {4, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trim * 100 + c.over * 10 + c.under);
    EXPECT_EQ(text_box_trim_amounts(c.trim, c.over, c.under, edges, 20, 50, 60), c.amounts);
  }
  const TrimEdges missing{16, NAN, INFINITY, 4};
  EXPECT_EQ(text_box_trim_amounts(3, 1, 1, missing, 20, 50, 60), (TrimAmounts{0, 10}));
  EXPECT_EQ(text_box_trim_amounts(1, 2, 1, missing, 20, 50, 60), (TrimAmounts{0, 0}));

  std::vector<double> baselines{20, 50}, bottoms{30, 60};
  double height = 60;
  apply_text_box_trim({6, 10}, baselines, bottoms, height);
  EXPECT_EQ(baselines, (std::vector<double>{14, 44}));
  EXPECT_EQ(height, 44);
  EXPECT_EQ(bottoms, (std::vector<double>{24, 44}));
  // A top amount beyond the height: nothing left.
  baselines = {20};
  bottoms = {30};
  height = 30;
  apply_text_box_trim({40, 0}, baselines, bottoms, height);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(bottoms, std::vector<double>{0});
}

class Extras : public ::testing::Test {
 protected:
  FontSet fonts_{testing::test_config(), {}};
  static Spec spec_of(std::string text) {
    Spec spec;
    spec.runs.push_back(text::Run{.text = std::move(text), .size = 16});
    return spec;
  }
};

TEST_F(Extras, LayoutTrimsItsTextBox) {
  Spec spec = spec_of("Trimmed");
  const auto plain = layout(fonts_, shape_text(fonts_, spec), INFINITY);
  spec.text_box_trim = 3;
  spec.text_box_over = 1;
  spec.text_box_under = 1;
  const auto trimmed = layout(fonts_, shape_text(fonts_, spec), INFINITY);
  const auto edges = trim_edges(fonts_.font(16, 400, 0, false, 0, 0, 100, {}, {}));
  EXPECT_NEAR(trimmed.baselines[0], edges.cap_height, 1e-9);
  EXPECT_NEAR(trimmed.height, edges.cap_height, 1e-9);
  EXPECT_EQ(trimmed.line_bottoms.back(), trimmed.height);
  EXPECT_GT(plain.height, trimmed.height);
}

TEST_F(Extras, InsetsOfASpec) {
  Spec none;
  none.text_indent = 7;
  const auto empty = line_insets(none);
  EXPECT_EQ(empty.text_indent, 7);
  EXPECT_TRUE(empty.bases.empty() && empty.heads.empty() && empty.edge_starts.empty());
  Spec spec = spec_of("abc\n\u05D0\u05D1");
  spec.runs[0].inline_start = 3;
  spec.text_indent = 7;
  spec.natural = true;
  const auto insets = line_insets(spec);
  EXPECT_EQ(insets.text_indent, 10);
  EXPECT_EQ(insets.bases, (std::vector<LineInsets::Base>{{0, false}, {4, true}}));
}

TEST_F(Extras, InlineRoomsAtLineStarts) {
  // A start room where a line may begin: at a letter, or past the spaces the
  // run begins with (the entry keeps where the run starts).
  Spec spec;
  spec.runs = {text::Run{.text = "0123456789"}, text::Run{.text = "  word", .inline_start = 4},
               text::Run{.text = "", .inline_start = 1}, text::Run{.text = "x", .inline_start = 2},
               text::Run{.text = "   ", .inline_start = 8}};
  const auto insets = line_insets(spec);
  ASSERT_EQ(insets.space_edge_starts.size(), 1u);
  EXPECT_EQ(insets.space_edge_starts.at(12), (LineInsets::SpaceEdgeStart{10, 4}));
  // Two runs starting at one offset add up; spaces up to the end count as none.
  EXPECT_EQ(insets.edge_starts, (std::map<std::int64_t, double>{{16, 1 + 2}, {17, 8}}));
  // The first run's room is the first line's, never an edge start.
  Spec first;
  first.runs = {text::Run{.text = "ab", .inline_start = 5}};
  EXPECT_TRUE(line_insets(first).edge_starts.empty());
}

TEST_F(Extras, CloneEdgesGiveLinesInsideASpanTheirStartRoom) {
  Spec spec;
  spec.runs = {text::Run{.text = "lead "},
               text::Run{.text = "one two three four five six seven", .clone_edges = {5, 6, 7, 8}}};
  const auto insets = line_insets(spec);
  ASSERT_EQ(insets.clone_spans.size(), 1u);
  EXPECT_EQ(insets.clone_spans[0].location, 5);
  EXPECT_EQ(insets.clone_start(5), 7);   // just at the span's start: the join room
  EXPECT_EQ(insets.clone_start(9), 5);   // inside it
  EXPECT_EQ(insets.clone_start(3), 0);   // before it
  EXPECT_EQ(insets.clone_start(38), 0);  // past it

  const auto p = layout(fonts_, shape_text(fonts_, spec), 80);
  ASSERT_GE(p.lines.size(), 3u);
  EXPECT_EQ(p.origin_x(0, 0, 80), 0);
  for (std::size_t i = 1; i < p.lines.size(); ++i) EXPECT_EQ(p.origin_x(i, 0, 80), 5) << i;
}

TEST_F(Extras, LinesEndingInsideACloneLeaveRoomForItsEnd) {
  Spec spec;
  spec.runs = {text::Run{.text = "lead "},
               text::Run{.text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh", .clone_edges = {0, 30, 0, 12}}};
  const auto insets = line_insets(spec);
  const std::u16string text = u"lead aaaa bbbb cccc dddd eeee ffff gggg hhhh";
  EXPECT_EQ(insets.clone_end(10, text), 30);
  EXPECT_EQ(insets.clone_end(5, text), 0);  // the span has not begun
  EXPECT_EQ(insets.clone_end(std::int64_t(text.size()), text), 0);
  // Lines that end inside the span fit with its end room; without the room
  // some line is fuller than that.
  const double width = 110;
  auto overfull = [&](const Spec& s) {
    const auto p = layout(fonts_, shape_text(fonts_, s), width);
    EXPECT_GE(p.lines.size(), 3u);
    int count = 0;
    for (std::size_t i = 0; i + 1 < p.lines.size(); ++i) {
      const Line& line = p.lines[i];
      if (line.width - line.trailing_whitespace + 30 > width) ++count;
    }
    return count;
  };
  EXPECT_EQ(overfull(spec), 0);
  Spec plain = spec;
  plain.runs[1].clone_edges = {};
  EXPECT_GT(overfull(plain), 0);
}

TEST_F(Extras, StartRoomAfterALetterHangsAtTheLineEnd) {
  Spec spec;
  spec.runs = {text::Run{.text = "aaaa bbbb-"}, text::Run{.text = "cccc dddd", .inline_start = 20}};
  const auto shape = shape_text(fonts_, spec);
  EXPECT_EQ(shape->attributed.rooms, (std::map<std::size_t, double>{{9, 20}}));
  EXPECT_EQ(shape->attributed.break_room_before(10), 20);
  // A room after a space is no break room: the space hangs anyway.
  Spec spaced;
  spaced.runs = {text::Run{.text = "aaaa "}, text::Run{.text = "cccc", .inline_start = 20}};
  EXPECT_TRUE(shape_text(fonts_, spaced)->attributed.break_rooms.empty());

  // The first line keeps "aaaa bbbb-" when it fits without the room.
  const double plain = layout(fonts_, shape_text(fonts_, spec_of("aaaa bbbb-")), INFINITY).width;
  const auto p = layout(fonts_, shape, plain + 5);
  ASSERT_GE(p.lines.size(), 2u);
  EXPECT_EQ(p.lines[0].length, 10u);
}

TEST_F(Extras, PastRoomGathersUpToTheNextText) {
  const std::vector<text::Run> runs = {text::Run{.text = "a", .inline_end = 2},
                                       text::Run{.text = "", .inline_start = 3, .inline_end = 4},
                                       text::Run{.text = "b", .inline_start = 5, .inline_end = 6},
                                       text::Run{.text = "c", .inline_start = 7}};
  EXPECT_EQ(past_room(runs, 0), 2 + 3 + 4 + 5);
  EXPECT_EQ(past_room(runs, 2), 6 + 7);
  EXPECT_EQ(past_room(runs, 3), 0);
  EXPECT_EQ(past_room(runs, 9), 0);
}

TEST_F(Extras, BalancedLinesEvenOutTheGreedyOnes) {
  Spec spec = spec_of("The quick brown fox jumps over the lazy dog and keeps running far");
  const auto greedy = layout(fonts_, shape_text(fonts_, spec), 300);
  ASSERT_EQ(greedy.lines.size(), 2u);
  spec.balance = true;
  const auto balanced = layout(fonts_, shape_text(fonts_, spec), 300);
  ASSERT_EQ(balanced.lines.size(), 2u);
  auto content = [](const Line& l) { return l.width - l.trailing_whitespace; };
  const double greedy_gap = std::fabs(content(greedy.lines[0]) - content(greedy.lines[1]));
  const double balanced_gap = std::fabs(content(balanced.lines[0]) - content(balanced.lines[1]));
  EXPECT_LT(balanced_gap, greedy_gap);
  for (const auto& l : balanced.lines) EXPECT_LE(content(l), 300 + 1.0 / 64);
  // The paragraph keeps the widest greedy line's extent.
  EXPECT_EQ(balanced.width, greedy.width);

  // One line, or a hard break, is not balanced.
  const auto shape = shape_text(fonts_, spec_of("short"));
  const Typesetter ts(shape->attributed);
  LineBreakPlan plan;
  plan.boundaries = break_boundaries(shape->attributed.text);
  plan.fill(shape->attributed.text, {}, false, nullptr);
  EXPECT_FALSE(balanced_lines(ts, shape->spec, LineInsets{}, plan, 300).has_value());
  EXPECT_FALSE(balanced_lines(ts, shape->spec, LineInsets{}, plan, INFINITY).has_value());
  Spec hard = spec_of("The quick brown fox jumps over the lazy dog and\nkeeps running far");
  hard.balance = true;
  const auto hs = shape_text(fonts_, hard);
  const Typesetter hts(hs->attributed);
  LineBreakPlan hplan;
  hplan.boundaries = break_boundaries(hs->attributed.text);
  hplan.fill(hs->attributed.text, {}, false, nullptr);
  // Lines up to the first hard break are balanced, by the balancer alone.
  const auto upto = balanced_lines(hts, hard, LineInsets{}, hplan, 300);
  ASSERT_TRUE(upto.has_value());
  std::int64_t covered = 0;
  for (auto l : upto->lengths) covered += l;
  EXPECT_EQ(covered, hplan.hard_ends.front());
  EXPECT_EQ(upto->lengths.size(), 2u);
  // A tab before the hard break leaves only the bisection, which a hard
  // break rules out.
  Spec tabbed = hard;
  tabbed.runs[0].text = "The quick brown fox\tjumps over the lazy dog and\nkeeps running far";
  const auto ts2 = shape_text(fonts_, tabbed);
  const Typesetter tts(ts2->attributed);
  LineBreakPlan tplan;
  tplan.boundaries = break_boundaries(ts2->attributed.text);
  tplan.fill(ts2->attributed.text, {}, false, nullptr);
  EXPECT_FALSE(balanced_lines(tts, tabbed, LineInsets{}, tplan, 300).has_value());
}

TEST(Words, WidestWordAndRegionSegments) {
  auto length = [](std::string_view w) { return double(w.size()); };
  EXPECT_EQ(widest_word(std::nullopt, std::nullopt, length), std::nullopt);
  EXPECT_EQ(widest_word(std::string(""), std::nullopt, length), "");
  EXPECT_EQ(widest_word(std::string("a bb cc"), std::nullopt, length), "bb");
  EXPECT_EQ(widest_word(std::string("a bb  cc"), std::string("pre"), length), "a bb  cc");
  EXPECT_EQ(widest_word(std::string("a bb cc"), std::string("nowrap"), length), "a bb cc");
  EXPECT_EQ(widest_word(std::string("ab extra\u00ADordinary"), std::nullopt, length), "ordinary");
  EXPECT_EQ(widest_word(std::string("abcdefgh\u00ADij"), std::nullopt, length), "abcdefgh-");
  const std::vector<std::int64_t> breaks{4, 6};
  EXPECT_EQ(region_segments(u"ab  cd", breaks, nullptr),
            (std::vector<Segment>{{0, 2, false}, {4, 2, false}}));
  EXPECT_TRUE(region_segments(u"", breaks, nullptr).empty());
  EXPECT_TRUE(region_segments(u"ab", {}, nullptr).empty());
}

TEST_F(Extras, MinContentWidths) {
  auto width_of = [&](std::string text) {
    return layout(fonts_, shape_text(fonts_, spec_of(std::move(text))), INFINITY).width;
  };
  // The widest word; a soft hyphen's stretch is measured with its "-".
  EXPECT_EQ(min_content_width(fonts_, spec_of("a widest word")), width_of("widest"));
  EXPECT_EQ(min_content_width(fonts_, spec_of("wide\u00ADning")), width_of("wide-"));
  // Text that never wraps is its whole line; breaking anywhere, one cluster.
  Spec nowrap = spec_of("a widest word");
  nowrap.white_space = 2;
  EXPECT_EQ(min_content_width(fonts_, nowrap), width_of("a widest word"));
  Spec anywhere = spec_of("mw");
  anywhere.overflow_wrap = 2;
  EXPECT_EQ(min_content_width(fonts_, anywhere), width_of("m"));
  // The text indent widens the first stretch only.
  Spec indented = spec_of("a widest");
  indented.text_indent = 100;
  EXPECT_EQ(min_content_width(fonts_, indented), 100 + width_of("a"));
  EXPECT_EQ(min_content_width(fonts_, Spec{}), 0);
  // A measurement at min-content lays one word on each line.
  const LoramMetrics min = measure_spec(fonts_, spec_of("one two three"), -2);
  const LoramMetrics max = measure_spec(fonts_, spec_of("one two three"), -1);
  EXPECT_FLOAT_EQ(min.height, 3 * max.height);
  EXPECT_EQ(min.baseline, max.baseline);
}

}  // namespace
}  // namespace platform::text
