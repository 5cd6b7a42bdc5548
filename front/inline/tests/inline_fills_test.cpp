#include "front/inline/inline_fills.h"

#include <gtest/gtest.h>

namespace front::inline_text {
namespace {

const Color kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// A run of one glyph per character, 10 points each, from x and string index.
FillRun run_of(std::int64_t from, std::int64_t count, double x, std::shared_ptr<const InlineBackground> bg = nullptr) {
  FillRun r;
  r.range = {from, count};
  for (std::int64_t i = 0; i < count; ++i) r.glyphs.push_back({x + 10.0 * static_cast<double>(i), 10, from + i});
  r.background = std::move(bg);
  return r;
}

std::shared_ptr<InlineBackground> plain(const Color& c) {
  auto bg = std::make_shared<InlineBackground>();
  bg->color = c;
  bg->ascent = 12;
  bg->descent = 4;
  return bg;
}

std::shared_ptr<InlineBackground> boxed(std::shared_ptr<const InlineBoxes> boxes) {
  auto bg = plain(kRed);
  bg->boxes = std::move(boxes);
  return bg;
}

InlineBoxes::Box box(std::int64_t from, std::int64_t length, std::int64_t depth = 1) {
  InlineBoxes::Box b;
  b.id = static_cast<std::uint32_t>(10 + from);
  b.extent = {from, length};
  b.color = kBlue;
  b.depth = depth;
  b.above = 2;
  b.below = 1;
  return b;
}

TEST(LineFills, PlainBackgroundsStopAtTrailingSpaceAndMerge) {
  FillLine line;
  line.runs = {run_of(0, 3, 0, plain(kRed))};  // "ab "
  line.typographic_width = 30;
  line.trailing_whitespace = 10;
  auto fills = line_fills(line, 100, 50);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, (RasterRect{100, 38, 20, 16}));
  EXPECT_FALSE(fills[0].corners.has_value());

  // Equal backgrounds (separate objects) join across a gap of 0.01, not 0.02.
  for (double gap : {0.01, 0.02}) {
    FillLine two;
    two.runs = {run_of(0, 2, 0, plain(kRed)), run_of(2, 2, 20 + gap, plain(kRed))};
    EXPECT_EQ(line_fills(two, 0, 0).size(), gap < 0.015 ? 1u : 2u) << gap;
  }
  FillLine other;
  other.runs = {run_of(0, 2, 0, plain(kRed)), run_of(2, 2, 20, plain(kBlue))};
  EXPECT_EQ(line_fills(other, 0, 0).size(), 2u);
  EXPECT_TRUE(line_fills(FillLine{{run_of(0, 3, 0)}, false, 30, 0, {}}, 0, 0).empty());
}

TEST(LineFills, BoxSplitOverTwoLinesShowsEachSideOnce) {
  for (bool rtl : {false, true}) {
    for (bool clone : {false, true}) {
      auto boxes = std::make_shared<InlineBoxes>();
      InlineBoxes::Box b = box(0, 10);
      b.radii.assign(4, core::InlineRadius{4, 0, nullptr});
      b.border = InlineBorder{{1, 2, 3, 4}, {kRed, kRed, kRed, kRed}, {"solid", "solid", "solid", "solid"}};
      b.clone = clone;
      boxes->boxes = {b};
      boxes->rtl = rtl;
      auto bg = boxed(boxes);
      FillLine first, second;
      first.runs = {run_of(0, 5, 0, bg)};
      second.runs = {run_of(5, 5, 0, bg)};
      auto a = line_fills(first, 0, 20), z = line_fills(second, 0, 20);
      ASSERT_EQ(a.size(), 1u);
      ASSERT_EQ(z.size(), 1u);
      EXPECT_EQ(a[0].rect, (RasterRect{0, 6, 50, 19}));
      ASSERT_TRUE(a[0].border && z[0].border);
      // The box starts on the first line: its left side in a left-to-right
      // paragraph, its right side in a right-to-left one.
      bool first_left = clone || !rtl, first_right = clone || rtl;
      bool second_left = clone || rtl, second_right = clone || !rtl;
      std::array<double, 4> wa{1, first_right ? 2.0 : 0.0, 3, first_left ? 4.0 : 0.0};
      std::array<double, 4> wz{1, second_right ? 2.0 : 0.0, 3, second_left ? 4.0 : 0.0};
      EXPECT_EQ(a[0].border->widths, wa) << rtl << clone;
      EXPECT_EQ(z[0].border->widths, wz) << rtl << clone;
      ASSERT_TRUE(a[0].corners.has_value());
      EXPECT_EQ((*a[0].corners)[0].first, first_left ? 4 : 0);
      EXPECT_EQ((*a[0].corners)[1].first, first_right ? 4 : 0);
    }
  }
}

TEST(LineFills, GlyphGeometryWithinBoxes) {
  // A box ending inside a two-character ligature ends halfway through it.
  auto boxes = std::make_shared<InlineBoxes>();
  boxes->boxes = {box(0, 1)};
  FillLine lig;
  FillRun r;
  r.range = {0, 3};
  r.glyphs = {{0, 20, 0}, {20, 10, 2}};
  r.background = boxed(boxes);
  lig.runs = {r};
  auto fills = line_fills(lig, 0, 0);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect.width, 10);

  // The edge room of a run is left uncovered.
  auto whole = std::make_shared<InlineBoxes>();
  whole->boxes = {box(0, 3)};
  FillLine edged;
  edged.runs = {run_of(0, 3, 0, boxed(whole))};
  edged.runs[0].edge_room = 3;
  fills = line_fills(edged, 0, 0);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect.max_x(), 27);
}

TEST(LineFills, EmptyBoxesNestingAndTruncation) {
  auto boxes = std::make_shared<InlineBoxes>();
  InlineBoxes::Box empty = box(2, 0);
  empty.before = 4;
  empty.after = 6;
  boxes->boxes = {empty};
  FillLine line;
  line.runs = {run_of(0, 2, 0)};
  line.runs[0].empty_boxes = {EmptyBoxes{boxed(boxes), {0}, 0}};
  auto fills = line_fills(line, 0, 0);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect.x, 16);
  EXPECT_EQ(fills[0].rect.width, 10);

  // A nested box comes after every outer piece, whatever the x order.
  auto nested = std::make_shared<InlineBoxes>();
  nested->boxes = {box(0, 2, 2), box(2, 4, 1)};
  FillLine n;
  n.runs = {run_of(0, 6, 0, boxed(nested))};
  fills = line_fills(n, 0, 0);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect.x, 20);  // depth 1
  EXPECT_EQ(fills[1].rect.x, 0);   // depth 2

  // The ellipsis run of a truncated line marks no box as ending there.
  auto cut = std::make_shared<InlineBoxes>();
  InlineBoxes::Box b = box(0, 4);
  b.border = InlineBorder{{1, 1, 1, 1}, {}, {}};
  cut->boxes = {b};
  FillLine truncated;
  truncated.runs = {run_of(0, 2, 0, boxed(cut)), run_of(2, 2, 20, boxed(cut))};
  truncated.runs[1].truncation = true;
  fills = line_fills(truncated, 0, 0);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].border->widths, (std::array<double, 4>{1, 0, 1, 1}));
}

TEST(LineFills, PlacedRooms) {
  auto boxes = std::make_shared<InlineBoxes>();
  InlineBoxes::Box b = box(0, 6);
  b.before = 5;
  b.after = 7;
  boxes->boxes = {b};
  auto bg = boxed(boxes);
  bg->clone_reaches = {InlineCloneReach{b.id, 1, 2, 3, 4}};
  struct Case {
    PlacedRoom::Kind kind;
    platform::text::TextRange run_range;
    std::optional<double> width;
  } cases[] = {
      {PlacedRoom::Kind::start, {0, 6}, 5},  // the box starts with the room run: its own before
      {PlacedRoom::Kind::start, {2, 4}, 8},  // otherwise the room's width
      {PlacedRoom::Kind::end, {0, 6}, 7},
      {PlacedRoom::Kind::clone_start, {0, 6}, 1},
      {PlacedRoom::Kind::join_start, {2, 4}, 3},
      {PlacedRoom::Kind::join_start, {0, 6}, std::nullopt},
      {PlacedRoom::Kind::join_end, {0, 4}, 4},
  };
  for (const Case& c : cases) {
    FillLine line;
    FillRun carrier = run_of(0, 0, 0, bg);
    carrier.room_run = 1;
    line.runs = {carrier};
    line.rooms = {PlacedRoom{1, c.run_range, c.kind, 8, 100, true}};
    auto fills = line_fills(line, 0, 0);
    if (!c.width) {
      EXPECT_TRUE(fills.empty()) << static_cast<int>(c.kind);
      continue;
    }
    ASSERT_EQ(fills.size(), 1u) << static_cast<int>(c.kind);
    EXPECT_EQ(fills[0].rect.x, 100);
    EXPECT_EQ(fills[0].rect.width, *c.width) << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace front::inline_text
