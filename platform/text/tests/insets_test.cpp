#include "platform/text/insets.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(LineInsets, LineStartsByDirectionHeadsAndRooms) {
  LineInsets insets;
  insets.text_indent = 10;
  insets.heads = {{0, 20, 5, 2}, {20, 40, -8, 3}};
  insets.edge_starts = {{25, 4}};
  insets.space_edge_starts = {{30, {28, 6}}};
  insets.clone_starts = {{35, 1.5}};

  struct Case {
    std::int64_t at;
    double head;
    LineInsets::LineStart start;
  };
  const Case cases[] = {
      {0, 5, {15, 15}},      // the text indent plus the first head's first line
      {7, 2, {2, 2}},        // inside the first head: its continuation indent
      {20, -8, {-8, -8}},    // a head's own start: hanging text pulls out
      {25, 3, {7, 7}},       // an inline room at the line start
      {30, 3, {3, 3}},       // space-edge room only once the layout moved it
      {35, 3, {4.5, 4.5}},   // the clone start room
      {40, 0, {0, 0}},       // at a head's end: no indent
      {99, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(insets.head(c.at), c.head);
    EXPECT_EQ(insets.line_start(c.at), c.start);
  }
  insets.moved_space_starts.insert(30);
  EXPECT_EQ(insets.line_start(30), (LineInsets::LineStart{9, 9}));
  EXPECT_EQ(insets.start_room(28), 6);
  EXPECT_EQ(insets.start_room(25), 4);
  ASSERT_TRUE(insets.moved_space_room(30).has_value());
  EXPECT_TRUE(insets.moved_space_room(30, 27).has_value());
  EXPECT_FALSE(insets.moved_space_room(30, 28).has_value());
  EXPECT_FALSE(insets.moved_space_room(25).has_value());

  // Right-to-left lines keep the inset on the right: no pen offset.
  insets.rtl = true;
  EXPECT_EQ(insets.line_start(0), (LineInsets::LineStart{0, 15}));
}

TEST(LineInsets, DirectionFollowsBasesElseTheRecord) {
  LineInsets insets;
  insets.rtl = true;
  EXPECT_TRUE(insets.rtl_at(5));
  insets.bases = {{3, false}, {10, true}};
  EXPECT_TRUE(insets.rtl_at(0));  // before the first base: the record's
  EXPECT_FALSE(insets.rtl_at(3));
  EXPECT_FALSE(insets.rtl_at(9));
  EXPECT_TRUE(insets.rtl_at(10));
  insets.text_indent = 10;
  insets.rtl = false;
  EXPECT_EQ(insets.line_start(0), (LineInsets::LineStart{10, 10}));
}

TEST(LineInsets, SpaceEdgeMovesOnlyWhenTheLineOverflows) {
  LineInsets insets;
  insets.space_edge_starts = {{10, {8, 4}}};
  auto width = [](double w) { return [w](std::int64_t, std::int64_t) { return w; }; };
  EXPECT_FALSE(insets.move_space_edge(0, 10, 10, false, 50, width(80)));  // at the end
  EXPECT_FALSE(insets.move_space_edge(0, 11, 20, false, 50, width(80)));  // no entry
  EXPECT_FALSE(insets.move_space_edge(8, 10, 20, false, 50, width(80)));  // line starts at the run
  EXPECT_FALSE(insets.move_space_edge(0, 10, 20, false, 50, width(50)));  // fits
  EXPECT_TRUE(insets.moved_space_starts.empty());
  EXPECT_TRUE(insets.move_space_edge(0, 10, 20, false, 50, width(50.5)));
  EXPECT_TRUE(insets.moved_space_starts.contains(10));
  LineInsets balanced;
  balanced.space_edge_starts = insets.space_edge_starts;
  EXPECT_TRUE(balanced.move_space_edge(0, 10, 20, true, 50, width(0)));
}

}  // namespace
}  // namespace platform::text
