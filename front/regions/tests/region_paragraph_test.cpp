#include "front/regions/region_paragraph.h"

#include <gtest/gtest.h>

namespace front::regions {
namespace {

RegionLine line(double flush, double width) {
  RegionLine l;
  l.flushOffset = flush;
  l.typographicWidth = width;
  return l;
}

// Three stacked lines, bottoms at 20, 40 and 60; the second is short.
RegionParagraph stacked() {
  auto source = std::make_shared<RegionTextSource>();
  source->utf16Count = 30;
  source->runs = {{"plain text ", {0, 11}, false, ""},
                  {"linked", {11, 6}, false, "https://example.org"},
                  {"hidden", {17, 6}, true, "https://hidden.example"},
                  {"tail end", {23, 7}, false, ""}};
  RegionParagraph p;
  p.source = source;
  p.lines = {line(0, 100), line(0, 30), line(0, 100)};
  p.baselines = {15, 35, 55};
  p.lineBottoms = {20, 40, 60};
  p.inserted = {5, 12};
  return p;
}

TEST(RegionParagraph, AMeasurementParagraphHasNoLines) {
  RegionParagraph p;
  p.source = std::make_shared<RegionTextSource>();
  p.baselines = {12};
  EXPECT_FALSE(p.line_at_y(5, false));
  EXPECT_FALSE(p.line_at(5, 5));
  EXPECT_FALSE(p.link_at(0, 5, 5, {0, 0, 100, 100}));
}

TEST(RegionParagraph, LinesByHeight) {
  const auto p = stacked();
  const struct {
    double y;
    std::size_t line;
  } cases[] = {{-5, 0}, {0, 0}, {19.9, 0}, {20, 1}, {40, 2}, {59, 2}, {500, 2}};
  for (const auto& c : cases) EXPECT_EQ(p.line_at_y(c.y, false), c.line) << c.y;
}

TEST(RegionParagraph, ARowOfFlowedLinesAnswersTheNearest) {
  RegionParagraph p = stacked();
  p.flowed = true;
  // Three lines on one baseline with gaps 40..60 and 80..90 between them.
  p.lines = {line(0, 40), line(60, 20), line(90, 30)};
  p.baselines = {15, 15, 15};
  p.lineBottoms = {20, 20, 20};
  EXPECT_EQ(p.line_at_y(5, true), 2u);
  EXPECT_EQ(p.line_at_y(5, false), 0u);
  const struct {
    double x;
    std::size_t line;
  } cases[] = {{10, 0}, {45, 0}, {55, 1}, {50, 0} /* equally near: the earlier */, {85, 1}, {86, 2}, {200, 2}};
  for (const auto& c : cases) EXPECT_EQ(p.line_at(c.x, 5), c.line) << c.x;
}

TEST(RegionParagraph, SourceIndicesSkipInsertedHyphens) {
  const auto p = stacked();
  const struct {
    std::int64_t layout, source;
  } cases[] = {{0, 0}, {5, 5}, {6, 5}, {12, 11}, {13, 11}, {-1, 30}, {100, 30}, {-7, 0}};
  for (const auto& c : cases) EXPECT_EQ(p.source_index(c.layout), c.source) << c.layout;
}

TEST(RegionParagraph, LinksOnlyUnderTheLinesText) {
  const auto p = stacked();
  const RegionRect place{100, 200, 100, 60};
  EXPECT_EQ(p.link_at(12, 110, 205, place), "https://example.org");
  // Right of the short second line's text, though the index is linked.
  EXPECT_FALSE(p.link_at(12, 150, 225, place));
  EXPECT_EQ(p.link_at(12, 130, 225, place), "https://example.org");  // its right end counts
  // The right and bottom edges of the place are outside it.
  EXPECT_FALSE(p.link_at(12, 200, 205, place));
  EXPECT_FALSE(p.link_at(12, 110, 260, place));
  EXPECT_EQ(p.link_at(12, 100, 200, place), "https://example.org");
  // A hidden run's link and an unlinked run answer none.
  EXPECT_FALSE(p.link_at(18, 110, 205, place));
  EXPECT_FALSE(p.link_at(2, 110, 205, place));
}

}  // namespace
}  // namespace front::regions
