#include "front/text/line_typesetting.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/text/face.h"
#include "platform/text/measure.h"

namespace front::text {
namespace {

platform::text::Font dejavu() {
  auto face = platform::text::Face::load_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!face) throw std::runtime_error(face.error());
  return platform::text::Font{*face, 16, {}, {}, {}};
}

AttributedText text_of(std::u16string text) {
  AttributedText t;
  t.text = std::move(text);
  return t;
}

double advance_of(std::u16string_view s) {
  double sum = 0;
  for (float a : platform::text::advances(dejavu(), s)) sum += a;
  return sum;
}

// A line with set measures that counts how often the pen offset is asked.
class FakeLine final : public Line {
 public:
  CharRange r{0, 4};
  std::vector<GlyphRun> glyphRuns;
  double width = 40, trailing = 0;
  mutable int penAsks = 0;
  CharRange range() const override { return r; }
  const std::vector<GlyphRun>& runs() const override { return glyphRuns; }
  double typographic_width() const override { return width; }
  double trailing_whitespace_width() const override { return trailing; }
  double pen_offset(double flush, double w) const override {
    ++penAsks;
    return (w - (width - trailing)) * flush;
  }
  double offset_of(std::int64_t) const override { return 0; }
};

// A typesetter that records what it was asked.
class Recording final : public Typesetter {
 public:
  explicit Recording(const Typesetter& inner) : inner_(inner) {}
  LinePtr line(const AttributedText& text, CharRange range, std::optional<double> offset) const override {
    madeFrom.push_back(text.text);
    return inner_.line(text, range, offset);
  }
  LinePtr stretched(const LinePtr& line, const AttributedText& text, double width) const override {
    ++stretchAsks;
    return inner_.stretched(line, text, width);
  }
  mutable std::vector<std::u16string> madeFrom;
  mutable int stretchAsks = 0;

 private:
  const Typesetter& inner_;
};

TEST(LineTypesetting, SoftHyphenAtTheBreakIsShownAsAHyphen) {
  ShapedTypesetter shaped(dejavu());
  Recording typesetter(shaped);
  const AttributedText text = text_of(u"co\u00ADop\u00AD");
  struct Case {
    const char* name;
    CharRange range;
    double offset;
    bool rebuilt;
  };
  const Case cases[] = {
      {"ends with a soft hyphen", {0, 3}, 0, true},
      {"with a line offset", {0, 3}, 5, true},
      {"soft hyphen inside the range", {0, 4}, 0, false},
      {"soft hyphen at the string's end", {3, 3}, 0, true},
      {"range past the string", {3, 4}, 0, false},
      {"empty range", {3, 0}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    typesetter.madeFrom.clear();
    LinePtr given = shaped.line(text, c.range, std::nullopt);
    LinePtr made = hyphenated_line(typesetter, given, text, c.range, c.offset);
    if (!c.rebuilt) {
      EXPECT_EQ(made, given);
      EXPECT_TRUE(typesetter.madeFrom.empty());
      continue;
    }
    ASSERT_NE(made, given);
    ASSERT_EQ(typesetter.madeFrom.size(), 1u);
    const std::u16string& copy = typesetter.madeFrom[0];
    EXPECT_EQ(copy.size(), static_cast<std::size_t>(c.range.end()));
    EXPECT_EQ(copy.back(), u'-');
    // The line is the copy's text shaped, a visible hyphen that takes room
    // where the soft hyphen took none.
    EXPECT_NEAR(made->typographic_width(), advance_of(std::u16string_view(copy).substr(c.range.location)), 1e-3);
    EXPECT_GT(made->typographic_width(), given->typographic_width() + 1);
    if (c.offset == 0) {
      EXPECT_FALSE(made->made_offset());
    } else {
      EXPECT_EQ(made->made_offset(), c.offset);
    }
  }
}

TEST(LineTypesetting, JustifiesOnlyFullLinesWithRoomToStretch) {
  ShapedTypesetter shaped(dejavu());
  Recording typesetter(shaped);
  struct Case {
    const char* name;
    std::u16string text;
    CharRange range;
    double width;
    bool asked;    // the typesetter is asked to stretch
    bool widened;  // the line comes back at the width
  };
  const Case cases[] = {
      {"a full line with a space", u"ab cd ef", {0, 6}, 200, true, true},
      {"the last line", u"ab cd", {0, 5}, 200, false, false},
      {"a line before a line feed", u"ab c\nd", {0, 5}, 200, false, false},
      {"Latin letters without a space", u"abcdef gh", {0, 4}, 200, false, false},
      {"spaces only at the ends", u" abc def", {0, 5}, 200, false, false},
      {"ideographs without a space", u"\u4E00\u4E8C\u4E09x", {0, 3}, 200, true, false},
      {"an infinite width", u"ab cd ef", {0, 6}, std::numeric_limits<double>::infinity(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    typesetter.stretchAsks = 0;
    const AttributedText text = text_of(c.text);
    LinePtr line = shaped.line(text, c.range, std::nullopt);
    LinePtr out = typeset_line(typesetter, line, text, c.range, c.width, false, nullptr, 0);
    EXPECT_EQ(typesetter.stretchAsks, c.asked ? 1 : 0);
    if (c.widened) {
      EXPECT_NEAR(out->typographic_width() - out->trailing_whitespace_width(), c.width, 1e-6);
    } else {
      EXPECT_EQ(out, line);
    }
    // Skipping justification leaves every line as it was made.
    EXPECT_EQ(typeset_line(typesetter, line, text, c.range, c.width, true, nullptr, 0), line);
  }
}

TEST(LineTypesetting, TypesetLineRunsHyphenBoxesThenJustification) {
  ShapedTypesetter typesetter(dejavu());
  const AttributedText text = text_of(u"ab co\u00ADop");
  std::vector<std::string> steps;
  InlineBoxLine boxes = [&](const LinePtr& line, const AttributedText& t, CharRange) {
    // The boxes see the hyphenated line.
    steps.push_back(line->typographic_width() > advance_of(u"ab co") ? "hyphenated" : "plain");
    EXPECT_EQ(t.text, text.text);
    return line;
  };
  const CharRange range{0, 6};
  LinePtr out = typeset_line(typesetter, typesetter.line(text, range, std::nullopt), text, range, 300, false, boxes, 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"hyphenated"}));
  EXPECT_NEAR(out->typographic_width() - out->trailing_whitespace_width(), 300, 1e-6);
}

TEST(LineTypesetting, HangingTrailingWidth) {
  ShapedTypesetter typesetter(dejavu());
  const double space = advance_of(u" ");
  struct Case {
    const char* name;
    std::u16string text;
    CharRange range;
    int mode;
    double width;
    double expected;  // in spaces
  };
  const Case cases[] = {
      {"pre keeps everything", u"abc   ", {0, 6}, kWhiteSpacePre, 10, 0},
      {"normal hangs all trailing space", u"abc   def", {0, 6}, 0, 10, 3},
      {"pre-wrap on the last line hangs only the overflow", u"abc   ", {0, 6}, kWhiteSpacePreWrap, -1, -1},
      {"pre-wrap inside the text hangs all", u"abc   def", {0, 6}, kWhiteSpacePreWrap, 10, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AttributedText text = text_of(c.text);
    LinePtr line = typesetter.line(text, c.range, std::nullopt);
    double width = c.width;
    double expected = c.expected * space;
    if (c.width < 0) {
      // Wide enough for the letters and one and a half spaces.
      width = line->typographic_width() - 1.5 * space;
      expected = 1.5 * space;
    }
    EXPECT_NEAR(hanging_trailing_width(*line, c.mode, text, {}, width), expected, 1e-6);
  }

  // A zero width space that carries an inline box's room ends the scan: only
  // the spaces after it hang. Without the room it is scanned over.
  AttributedText marked = text_of(u"ab \u200B  cd");
  LinePtr line = typesetter.line(marked, {0, 6}, std::nullopt);
  const double all = hanging_trailing_width(*line, 0, marked, {}, 100);
  marked.roomAt.insert(3);
  EXPECT_NEAR(hanging_trailing_width(*line, 0, marked, {}, 100), 2 * space, 1e-6);
  EXPECT_GT(all, 2 * space);
  // A break test decides in place of the room marks.
  EXPECT_NEAR(hanging_trailing_width(*line, 0, marked, [](std::int64_t) { return false; }, 100), all, 1e-6);
}

TEST(LineTypesetting, LineOrigin) {
  FakeLine line;
  line.width = 40;
  line.trailing = 10;
  line.glyphRuns = {GlyphRun{{0, 2}, {0, 1}, {0, 10}, {10, 10}, false, InlineRoomRun{1, 3}},
                    GlyphRun{{2, 2}, {2, 3}, {20, 30}, {10, 10}, false, InlineRoomRun{1, 4}},
                    GlyphRun{{4, 0}, {}, {}, {}, false, InlineRoomRun{2, 2}}};
  // Rooms count once per number, the later run winning: 4 + 2.
  EXPECT_EQ(inline_room(line), 6);

  // Flush left, left to right: the room alone, without asking for pen offsets.
  EXPECT_EQ(line_origin(line, false, 0, nullptr, 0, 100), 6);
  EXPECT_EQ(line.penAsks, 0);

  AttributedText text = text_of(u"ab  \u200Bz");
  text.breakRoom[3] = 1.5;  // the break room at the line's end (index 4)
  line.r = {0, 4};
  // Without a string: far = 100 - 30 = 70; centre: 0.5 * 6 + 0 + 35 = 38.
  EXPECT_DOUBLE_EQ(line_origin(line, false, 0, nullptr, 0.5, 100), 0.5 * 6 + 35);
  // With a string under pre, no trailing space hangs, so trailing = 10:
  // 0.5*6 + 0.5*1.5 + (100 - 30) * 0.5 - 0.5*10.
  EXPECT_DOUBLE_EQ(line_origin(line, false, kWhiteSpacePre, &text, 0.5, 100), 3 + 0.75 + 35 - 5);
  // Right to left, flush left: the trailing space and no break room.
  EXPECT_DOUBLE_EQ(line_origin(line, true, kWhiteSpacePre, &text, 0, 100), 6 + 10 + 0);
  // A line that does not fit: the room, and for right to left the far edge.
  EXPECT_DOUBLE_EQ(line_origin(line, false, 0, nullptr, 1, 20), 6);
  EXPECT_DOUBLE_EQ(line_origin(line, true, 0, nullptr, 1, 20), 6 + ((20 - 30) - 6));
}

TEST(LineTypesetting, LineEndRoom) {
  FakeLine line;
  line.r = {0, 3};
  line.width = 30;
  line.trailing = 8;
  line.glyphRuns = {GlyphRun{{0, 3}, {0, 1, 2}, {0, 11, 22}, {11, 11, 8}, false, InlineRoomRun{0, 2}}};
  AttributedText text = text_of(u"ab cd");
  text.breakRoom[2] = 5;
  // Hanging 8 (the trailing space) + break room 5 - inline room 2.
  EXPECT_DOUBLE_EQ(line_end_room(line, 0, text, {}, 100), 11);
  EXPECT_DOUBLE_EQ(line_end_room(line, kWhiteSpacePre, text, {}, 100), 3);
}

TEST(LineTypesetting, MergedExtentsFollowTheSpansOrder) {
  auto span = [](double lo, double hi) { return TextSelectionSpan{0, 1, {lo, hi}, false, false, false}; };
  struct Case {
    const char* name;
    std::vector<TextSelectionSpan> spans;
    std::vector<Extent> extents;
  };
  const Case cases[] = {
      {"overlapping", {span(0, 10), span(5, 20)}, {{0, 20}}},
      {"apart", {span(0, 10), span(12, 20)}, {{0, 10}, {12, 20}}},
      {"touching", {span(0, 10), span(10, 20)}, {{0, 20}}},
      {"lower bound is never lowered", {span(10, 20), span(0, 15)}, {{10, 20}}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_extents(c.spans), c.extents);
  }
}

TEST(LineTypesetting, SelectionRunsOfGlyphRuns) {
  EXPECT_FALSE(TextSelectionRun::make(GlyphRun{{0, 3}, {}, {}, {}, false, std::nullopt}));

  // Right to left: glyphs laid out from the right; the last character is a
  // two-unit ligature at 0..12.
  GlyphRun rtl{{10, 4}, {10, 11, 12}, {30, 20, 0}, {10, 10, 12}, true, std::nullopt};
  auto run = TextSelectionRun::make(rtl);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->start, 40);
  EXPECT_EQ(run->end, 0);
  EXPECT_TRUE(run->rtl);
  EXPECT_EQ(run->firstGlyph, 10);
  EXPECT_EQ(run->lastGlyph, 12);
  EXPECT_EQ(run->last, (Extent{0, 12}));
  EXPECT_EQ(run->range, (CharRange{10, 4}));

  GlyphRun ltr{{0, 2}, {0, 1}, {5, 15}, {10, 10}, false, std::nullopt};
  run = TextSelectionRun::make(ltr);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->start, 5);
  EXPECT_EQ(run->end, 25);
}

TEST(LineTypesetting, SelectionExtentsOfAShapedLine) {
  ShapedTypesetter typesetter(dejavu());
  const AttributedText text = text_of(u"ab cd");
  LinePtr line = typesetter.line(text, {0, 5}, std::nullopt);
  const double a = advance_of(u"a"), ab = advance_of(u"ab"), abcd = advance_of(u"ab cd");
  auto one = selection_extents(*line, 1, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].lower, a, 1e-3);
  EXPECT_NEAR(one[0].upper, ab, 1e-3);
  auto all = selection_extents(*line, 0, 5);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].lower, 0);
  EXPECT_NEAR(all[0].upper, abcd, 1e-3);
  EXPECT_TRUE(selection_extents(*line, 7, 2).empty());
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
