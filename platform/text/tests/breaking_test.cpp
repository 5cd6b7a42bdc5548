#include "platform/text/breaking.h"

#include <gtest/gtest.h>

#include <cmath>

#include <unicode/unistr.h>

#include "platform/text/layout.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

using Offsets = std::vector<std::int64_t>;

class Breaking : public ::testing::Test {
 protected:
  FontSet fonts_{testing::test_config(), {}};

  std::shared_ptr<const ShapedText> shape(std::u16string_view text, double size = 16) {
    Spec spec;
    std::string utf8;
    icu::UnicodeString(false, text.data(), int32_t(text.size())).toUTF8String(utf8);
    spec.runs.push_back(text::Run{.text = utf8, .size = size});
    return shape_text(fonts_, spec);
  }
  static LineBreakPlan plan_of(std::u16string_view text, bool text_kit = false,
                               const Offsets& emergency = {}) {
    LineBreakPlan plan;
    plan.boundaries = break_boundaries(text);
    plan.fill(text, emergency, text_kit, nullptr);
    return plan;
  }
  // Every line of a text at a width, by the plan and breaker.
  static std::vector<std::u16string> lines(const Typesetter& ts, LineBreakPlan plan, double width,
                                           bool anywhere = false) {
    std::vector<std::u16string> out;
    const auto n = std::int64_t(ts.size());
    std::int64_t p = 0;
    while (p < n) {
      auto l = plan.next_line_length(ts, p, anywhere, n, LineInsets{}, width, width);
      if (l < 1) l = n - p;
      out.push_back(ts.text().text.substr(std::size_t(p), std::size_t(l)));
      p += l;
    }
    return out;
  }
};

TEST_F(Breaking, PlanBoundariesContentAndHardEnds) {
  EXPECT_EQ(break_boundaries(u""), Offsets{0});
  EXPECT_EQ(break_boundaries(u"abcdef"), Offsets{6});
  EXPECT_EQ(break_boundaries(u"ab cd"), (Offsets{3, 5}));

  const auto crlf = plan_of(u"a\r\nb");
  EXPECT_EQ(crlf.hard_ends, Offsets{3});
  ASSERT_EQ(crlf.boundaries, (Offsets{3, 4}));
  EXPECT_EQ(crlf.content_ends, (Offsets{1, 4}));

  const auto spaces = plan_of(u"    ");
  for (auto c : spaces.content_ends) EXPECT_EQ(c, 0);
  EXPECT_TRUE(trimmed_segments(u"    ", spaces.boundaries, nullptr).empty());

  // No emergency breaks: no ordinary list; with them, those are left out.
  EXPECT_TRUE(plan_of(u"ab cd ef").ordinary.empty());
  const auto emergency = plan_of(u"ab cd ef", false, {2});
  EXPECT_EQ(emergency.ordinary, (Offsets{6, 8}));
  EXPECT_EQ(emergency.ordinary_content, (Offsets{5, 8}));

  // Platform-compatible mode: no-break runs and soft hyphens.
  const auto kit = plan_of(u"a\u00A0\u00A0b c\u00ADd", true);
  EXPECT_EQ(kit.no_break_ends, Offsets{3});
  EXPECT_EQ(kit.no_break_content, Offsets{1});
  EXPECT_EQ(kit.soft_hyphens, Offsets{6});
  EXPECT_TRUE(plan_of(u"a\u00A0\u00A0b", false).no_break_ends.empty());
}

TEST_F(Breaking, SnapWidth) {
  struct Case {
    double in, out;
  };
  const Case cases[] = {
      {99.999999, 100}, {99.99999, 99.99999}, {100.0001, 100.0001}, {-5, -5},
      {0, 0},           {50.25, 50.25},       {1e40, 1e40},
  };
  for (const auto& c : cases) EXPECT_EQ(snap_width(c.in), c.out) << c.in;
  EXPECT_EQ(snap_width(INFINITY), INFINITY);
  EXPECT_TRUE(std::isnan(snap_width(NAN)));
}

TEST_F(Breaking, GreedyLinesOverflowAndAnywhere) {
  const auto s = shape(u"one two three four five six");
  const Typesetter ts(s->attributed);
  const double two = ts.width(0, 7);  // "one two"
  EXPECT_EQ(lines(ts, plan_of(s->attributed.text), two),
            (std::vector<std::u16string>{u"one two ", u"three ", u"four ", u"five six"}));

  // A word wider than the line overflows to the next opportunity, never
  // past the next hard break; with anywhere it breaks at the clusters.
  const auto w = shape(u"Supercalifragilistic\nab");
  const Typesetter wt(w->attributed);
  EXPECT_EQ(lines(wt, plan_of(w->attributed.text), 40),
            (std::vector<std::u16string>{u"Supercalifragilistic\n", u"ab"}));
  const auto broken = lines(wt, plan_of(w->attributed.text), 40, true);
  ASSERT_GT(broken.size(), 3u);
  EXPECT_LE(wt.width(0, broken[0].size()), 40);
  // At least one cluster, even at a width of nothing.
  const auto tiny = lines(wt, plan_of(w->attributed.text), 0.5, true);
  EXPECT_EQ(tiny[0], u"S");

  // Words without spaces: opportunities come from the dictionary.
  const auto thai = shape(u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E07\u0E48\u0E32\u0E22");
  EXPECT_GT(break_boundaries(thai->attributed.text).size(), 1u);
}

TEST_F(Breaking, SoftHyphens) {
  // Other mode: a too-wide hyphenated line moves back to the previous
  // boundary after the start.
  const auto s = shape(u"ab cdefgh\u00ADijkl");
  const Typesetter ts(s->attributed);
  const double through = ts.width(0, 10);  // "ab cdefgh" + soft hyphen, no hyphen drawn
  const auto plain = lines(ts, plan_of(s->attributed.text), through + 0.01);
  EXPECT_EQ(plain[0], u"ab ");
  const auto roomy = lines(ts, plan_of(s->attributed.text), line_for_range(s->attributed, 0, 10).width);
  EXPECT_EQ(roomy[0], u"ab cdefgh\u00AD");

  // Platform-compatible mode: a boundary after a soft hyphen is chosen
  // only through the hyphenation break, measured with "-".
  auto kit = plan_of(s->attributed.text, true);
  kit.advance(0);
  const double hyphen_line = line_for_range(s->attributed, 0, 10).width;
  EXPECT_EQ(kit.hyphenation_break(ts, 0, hyphen_line), 10);
  EXPECT_FALSE(kit.hyphenation_break(ts, 0, hyphen_line - 0.5).has_value());
  EXPECT_EQ(lines(ts, plan_of(s->attributed.text, true), hyphen_line - 0.5)[0], u"ab ");
  // A soft hyphen at the very end is never re-measured.
  const auto end = shape(u"abc\u00AD");
  const Typesetter et(end->attributed);
  EXPECT_EQ(lines(et, plan_of(end->attributed.text), et.width(0, 4)).size(), 1u);
}

TEST_F(Breaking, FirstClusterAndSpaceEdges) {
  const auto s = shape(u"\u2060Wx yz");
  const Typesetter ts(s->attributed);
  auto kit = plan_of(s->attributed.text, true);
  // Narrower than "W": the line still takes it.
  EXPECT_GE(kit.next_line_length(ts, 0, false, 6, LineInsets{}, 1, 1), 2);

  // A word ending at a space edge takes the line when it fits without the
  // edge's room.
  const auto e = shape(u"ab cd ef");
  const Typesetter et(e->attributed);
  LineInsets insets;
  insets.space_edge_starts = {{6, {3, 10}}};
  const double width = et.width(0, 5) - 5;  // "ab cd" is 5 too wide...
  auto plan = plan_of(e->attributed.text);
  EXPECT_EQ(plan.next_line_length(et, 0, false, 8, insets, width, width), 6);  // ...but the room is 10
  auto bare = plan_of(e->attributed.text);
  EXPECT_EQ(bare.next_line_length(et, 0, false, 8, LineInsets{}, width, width), 3);
}

TEST_F(Breaking, SegmentsAndWords) {
  const std::u16string text = u"alpha  beta\u200B gam\u00ADma\n";
  const auto segments = trimmed_segments(text, break_boundaries(text), nullptr);
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0], (Segment{0, 5, false}));
  // A zero width space after a letter stays with the word.
  EXPECT_EQ(segments[1], (Segment{7, 5, false}));
  EXPECT_TRUE(segments[2].soft_hyphen);
  EXPECT_EQ(unbreakable_words(text), (std::vector<std::string>{"alpha", "beta\u200B", "gam-", "ma"}));
  EXPECT_TRUE(unbreakable_words(u"").empty());
  // After white space a quiet zero width space goes with it; one that
  // counts as content keeps the white space before it.
  EXPECT_EQ(trimmed_segments(u"ab \u200B", Offsets{4}, nullptr),
            (std::vector<Segment>{{0, 2, false}}));
  EXPECT_EQ(trimmed_segments(u"ab \u200B", Offsets{4}, [](std::size_t i) { return i == 3; }),
            (std::vector<Segment>{{0, 4, false}}));
}

}  // namespace
}  // namespace platform::text
