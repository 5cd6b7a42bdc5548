#include "kernel/text/monospace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kernel::text {
namespace {

TextStyle px(float size) {
  TextStyle s;
  s.font_size = size;
  return s;
}

ParagraphRequest paragraph(std::string text, float width = 100, std::uint8_t ws = 0) {
  ParagraphRequest r;
  r.style = px(10);
  r.width = width;
  r.white_space = ws;
  TextRun run;
  run.text = std::move(text);
  run.style = px(10);
  r.runs.push_back(run);
  return r;
}

const MonospaceTextServices services;

TEST(MonospaceMeasure, OneShortLine) {
  const auto m = services.measure(paragraph("abc"));
  EXPECT_EQ(m.has_lines, 1u);
  EXPECT_FLOAT_EQ(m.width, 18);
  EXPECT_FLOAT_EQ(m.height, 12);
  EXPECT_FLOAT_EQ(m.first_baseline, 9.6f);
}

TEST(MonospaceMeasure, TrimBothCapAlphabetic) {
  auto r = paragraph("abc");
  r.trim = 3;
  r.edge = 5;
  const auto m = services.measure(r);
  EXPECT_NEAR(m.first_baseline, 7, 1e-5);
  EXPECT_NEAR(m.height, 7, 1e-5);
  EXPECT_FLOAT_EQ(m.width, 18);
}

TEST(MonospaceMeasure, NoRuns) {
  ParagraphRequest r;
  const auto m = services.measure(r);
  EXPECT_EQ(m.has_lines, 0u);
  EXPECT_EQ(m.height, 0);
  std::vector<float> bottoms;
  services.line_bottoms(r, bottoms);
  EXPECT_TRUE(bottoms.empty());
}

TEST(MonospaceLayout, LineBottomsOfThreeLines) {
  std::vector<float> bottoms;
  services.line_bottoms(paragraph("aaa bbb ccc", 20), bottoms);
  ASSERT_EQ(bottoms.size(), 3u);
  EXPECT_FLOAT_EQ(bottoms[0], 12);
  EXPECT_FLOAT_EQ(bottoms[1], 24);
  EXPECT_FLOAT_EQ(bottoms[2], 36);
}

TEST(MonospaceLayout, CollapseAndModes) {
  struct Row {
    const char* text;
    std::uint8_t ws;
    std::uint32_t width_kind;
    float width;
    std::size_t lines;
    float first_width;
  };
  const Row rows[] = {
      {"a  b", 0, 0, 100, 1, 18},            // one word, one space, one word
      {"     ", 0, 0, 100, 1, 0},           // only spaces
      {"a\nb", 3, 0, 100, 2, 6},             // pre-line keeps the line feed
      {"a\nb", 0, 0, 100, 1, 18},            // normal turns it into a space
      {"a\n\xE2\x80\x8B", 0, 0, 100, 1, 12},  // next to U+200B it is removed
      {"aa bb cc", 2, 0, 1, 1, 48},          // nowrap: one line whatever the width
      {"aa bb\ncc", 4, 0, 1, 2, 30},         // pre: one line per line feed
      {"aa bb cc", 0, 1, 1, 1, 48},          // max-content
      {"aa bb cc", 0, 2, 0, 3, 12},          // min-content: a word per line
      {"abcdefgh", 0, 0, 20, 1, 48},         // a long word overflows
  };
  for (const auto& row : rows) {
    auto r = paragraph(row.text, row.width, row.ws);
    r.width_kind = row.width_kind;
    const auto lay = services.layout(r);
    ASSERT_TRUE(lay);
    EXPECT_EQ(lay->lines.size(), row.lines) << row.text << " ws " << int(row.ws);
    EXPECT_FLOAT_EQ(lay->lines[0].width, row.first_width) << row.text << " ws " << int(row.ws);
  }
}

TEST(MonospaceLayout, InWordBreaking) {
  auto r = paragraph("abcdefgh", 20);
  r.overflow_wrap = 1;  // break-word with a definite width
  auto lay = services.layout(r);
  ASSERT_TRUE(lay);
  EXPECT_EQ(lay->lines.size(), 3u);  // 3 + 3 + 2 characters of 6
  EXPECT_FLOAT_EQ(lay->lines[0].width, 18);
  r.width_kind = 2;
  r.overflow_wrap = 2;  // anywhere, min-content: a character per line
  lay = services.layout(r);
  ASSERT_TRUE(lay);
  EXPECT_EQ(lay->lines.size(), 8u);
  r.overflow_wrap = 1;  // break-word needs a definite width
  lay = services.layout(r);
  EXPECT_EQ(lay->lines.size(), 1u);
}

TEST(MonospaceLayout, MiddleBoxAndClamp) {
  ParagraphRequest r = paragraph("aa bb cc dd ee", 20);
  r.line_clamp = 2;
  auto lay = services.layout(r);
  ASSERT_TRUE(lay);
  EXPECT_EQ(lay->lines.size(), 2u);
  EXPECT_EQ(lay->bottoms.size(), 2u);

  ParagraphRequest b;
  b.style = px(16);
  b.width = 500;
  TextRun box;
  box.vertical_align = 1;
  box.style = px(16);
  box.box_width = 30;
  box.box_height = 20;
  box.box_offset = 2;
  b.runs = {box};
  lay = services.layout(b);
  ASSERT_TRUE(lay);
  ASSERT_EQ(lay->anchors.size(), 1u);
  EXPECT_FLOAT_EQ(lay->anchors[0].ascent, 16);  // 14 plus its offset
}

TEST(MonospaceLayout, BoxOnAClampedLineHasNoPosition) {
  ParagraphRequest r = paragraph("aa bb", 20);
  TextRun box;
  box.vertical_align = 0;
  box.box_width = 10;
  box.box_height = 10;
  r.runs.push_back(box);
  r.line_clamp = 1;
  std::vector<BoxPosition> pos;
  services.box_positions(r, pos);
  ASSERT_EQ(pos.size(), 1u);
  EXPECT_TRUE(std::isnan(pos[0].x));
  EXPECT_TRUE(std::isnan(pos[0].y));
  r.line_clamp = 0;
  pos.clear();
  services.box_positions(r, pos);
  ASSERT_EQ(pos.size(), 1u);
  // aa | bb | the box, which does not fit beside bb: line 2 at x 0. The box
  // raises that line's ascent from 9.6 to 10, so its bottom is 36.4; minus the
  // line's descent 2.4 and the box's ascent 10.
  EXPECT_FLOAT_EQ(pos[0].x, 0);
  EXPECT_NEAR(pos[0].y, 36.4 - 2.4 - 10, 1e-4);
}

TEST(MonospaceMeasure, ShapesFlowOnlyWithADefiniteWidth) {
  auto r = paragraph("aaa bbb ccc", 100);
  r.shapes.push_back(textflow::ExclusionShape{textflow::shape::RoundRect{0, 0, 60, 12, 0}});  // blocks the first line's left part
  auto m = services.measure(r);
  EXPECT_EQ(m.has_lines, 1u);
  EXPECT_FLOAT_EQ(m.first_baseline, 9.6f);
  std::vector<float> bottoms;
  services.line_bottoms(r, bottoms);
  EXPECT_FALSE(bottoms.empty());
  std::vector<BoxPosition> pos;
  services.box_positions(r, pos);
  EXPECT_TRUE(pos.empty());

  r.width_kind = 1;  // max-content: the shapes are ignored
  m = services.measure(r);
  EXPECT_FLOAT_EQ(m.width, 66);
  EXPECT_FLOAT_EQ(m.height, 12);
}

}  // namespace
}  // namespace kernel::text
