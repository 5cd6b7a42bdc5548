#include "front/text/line_typesetting.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "platform/text/face.h"

namespace front::text {
namespace {

platform::text::Font dejavu() {
  auto face = platform::text::Face::load_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!face) throw std::runtime_error(face.error());
  return platform::text::Font{*face, 16, {}, {}, {}};
}

AttributedText text_of(std::u16string_view text) {
  AttributedText t;
  platform::text::TextStyle style{dejavu()};
  t.append(text, style);
  return t;
}

double width_of(std::u16string_view text) {
  const AttributedText t = text_of(text);
  return platform::text::make_line(t, 0, t.size()).width;
}

constexpr double kInfinite = std::numeric_limits<double>::infinity();

TEST(LineTypesetting, SoftHyphenAtTheBreakIsShownAsAHyphen) {
  const AttributedText text = text_of(u"co\u00ADop\u00AD");
  // Ending with a soft hyphen: drawn as "co-".
  EXPECT_NEAR(typeset_line(text, {0, 3}, kInfinite, true, nullptr).width, width_of(u"co-"), 1e-6);
  // At the string's end too.
  EXPECT_NEAR(typeset_line(text, {3, 3}, kInfinite, true, nullptr).width, width_of(u"op-"), 1e-6);
  // Inside the range it stays invisible.
  const Line inside = typeset_line(text, {0, 4}, kInfinite, true, nullptr);
  EXPECT_NEAR(inside.width, platform::text::make_line(text, 0, 4).width, 1e-6);
  EXPECT_LT(inside.width, width_of(u"co-o"));
}

TEST(LineTypesetting, JustifiesOnlyFullLinesWithRoomToStretch) {
  struct Case {
    const char* name;
    std::u16string text;
    TextRange range;
    double width;
    bool widened;
  };
  const Case cases[] = {
      {"a full line with a space", u"ab cd ef", {0, 6}, 200, true},
      {"the last line", u"ab cd", {0, 5}, 200, false},
      {"a line before a line feed", u"ab c\nd", {0, 5}, 200, false},
      {"Latin letters without a space", u"abcdef gh", {0, 4}, 200, false},
      {"an infinite width", u"ab cd ef", {0, 6}, kInfinite, false},
      {"an empty range", u"ab cd ef", {2, 0}, 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AttributedText text = text_of(c.text);
    const Line natural = typeset_line(text, c.range, c.width, true, nullptr);
    const Line out = typeset_line(text, c.range, c.width, false, nullptr);
    if (c.widened) {
      EXPECT_NEAR(out.width - out.trailing_whitespace, c.width, 1e-6);
    } else {
      EXPECT_NEAR(out.width, natural.width, 1e-9);
    }
  }
}

TEST(LineTypesetting, InlineBoxesSeeTheHyphenatedLineBeforeJustification) {
  const AttributedText text = text_of(u"ab co\u00ADop");
  std::vector<double> seen;
  InlineBoxLine boxes = [&](Line line, const AttributedText& t, TextRange range) {
    EXPECT_EQ(&t, &text);
    EXPECT_EQ(range, (TextRange{0, 6}));
    seen.push_back(line.width);
    return line;
  };
  const Line out = typeset_line(text, {0, 6}, 300, false, boxes);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0], width_of(u"ab co-"), 1e-6);
  EXPECT_NEAR(out.width - out.trailing_whitespace, 300, 1e-6);
}

TEST(LineTypesetting, LineOrigin) {
  Line line;
  line.width = 40;
  line.trailing_whitespace = 10;  // pen offset for f in w: f * (w - 30)
  const LineRooms rooms{6, 1.5};
  const AttributedText text = text_of(u"ab  \u200Bz");
  struct Case {
    const char* name;
    bool rtl;
    int mode;
    const AttributedText* text;
    double flush, width, expected;
  };
  const Case cases[] = {
      {"flush left: the inline room alone", false, 0, &text, 0, 100, 6},
      {"centred without a string", false, 0, nullptr, 0.5, 100, 0.5 * 6 + 0.5 * 70},
      // Under pre nothing hangs, so the trailing space counts: 10.
      {"centred under pre", false, kWhiteSpacePre, &text, 0.5, 100, 3 + 0.5 * 1.5 + 35 - 5},
      {"right to left, flush left", true, kWhiteSpacePre, &text, 0, 100, 6 + 10},
      {"a line that does not fit", false, 0, nullptr, 1, 20, 6},
      {"right to left, not fitting", true, 0, nullptr, 1, 20, 6 + (-10 - 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(line_origin(line, c.rtl, c.mode, c.text, c.flush, c.width, rooms), c.expected);
  }
}

TEST(LineTypesetting, LineEndRoom) {
  const AttributedText text = text_of(u"ab cd");
  const Line line = platform::text::make_line(text, 0, 3);  // "ab "
  ASSERT_GT(line.trailing_whitespace, 0);
  const LineRooms rooms{2, 5};
  // The hanging trailing space, plus the break room, less the inline room.
  EXPECT_NEAR(line_end_room(line, 0, text, {}, 100, rooms), line.trailing_whitespace + 5 - 2, 1e-9);
  EXPECT_NEAR(line_end_room(line, kWhiteSpacePre, text, {}, 100, rooms), 3, 1e-9);
}

TEST(LineTypesetting, ScaledRunsRoundThroughSinglePrecision) {
  platform::text::Run run;
  run.size = 13.3;
  run.letter_spacing = 0.1;
  run.weight = 700;
  platform::text::Run twice = scaled(run, 2.0f);
  EXPECT_EQ(twice.size, static_cast<double>(13.3f * 2.0f));
  EXPECT_NE(twice.size, 26.6);
  EXPECT_EQ(twice.letter_spacing, static_cast<double>(0.1f * 2.0f));
  EXPECT_FALSE(twice.line_height);
  EXPECT_EQ(twice.weight, 700);

  run.line_height = 20;
  EXPECT_EQ(scaled(run, 0.5f).line_height, 10.0);
  // A factor of 1 leaves the run as it is, unrounded.
  EXPECT_EQ(scaled(run, 1.0f).size, 13.3);
}

}  // namespace
}  // namespace front::text
