#include <gtest/gtest.h>

#include "kernel/chrome/timeline_text.h"

namespace kernel::chrome {
namespace {

TEST(TimelineText, Names) {
  EXPECT_EQ(animation_timeline_css(std::nullopt), "auto");
  EXPECT_EQ(animation_timeline_css("--scroller"), "--scroller");
  EXPECT_EQ(timeline_name_css(std::nullopt), "none");
  EXPECT_EQ(timeline_name_css("--x"), "--x");
  EXPECT_EQ(timeline_scope_css({}), "none");
  EXPECT_EQ(timeline_scope_css({TimelineScope::All, ""}), "all");
  EXPECT_EQ(timeline_scope_css({TimelineScope::Name, "--a"}), "--a");
}

TEST(TimelineText, AnimationRange) {
  EXPECT_EQ(animation_range_css({2, 5, 0, 0, 3, 1}), "normal");
  EXPECT_EQ(animation_range_css({1, 10, 0, 1, 90, 1}), "cover 10% contain 90%");
  EXPECT_EQ(animation_range_css({}), "normal normal");
  EXPECT_EQ(animation_range_css({0, 0, kNoRangeName, 1, 100, kNoRangeName}), "0px normal");
  EXPECT_EQ(animation_range_css({1, 25, kNoRangeName, 0, 300, kNoRangeName}), "25% 300px");
  EXPECT_EQ(animation_range_css({1, 0, kNoRangeName, 1, 50.5f, kNoRangeName}), "normal 50.5%");
  EXPECT_EQ(animation_range_css({0, 10, 4, 0, 20, 5}), "entry-crossing 10px exit-crossing 20px");
}

TEST(TimelineText, ViewTimelineInset) {
  EXPECT_EQ(view_timeline_inset_css({}), "auto");
  EXPECT_EQ(view_timeline_inset_css({0, 10, 0, 10}), "10px");
  EXPECT_EQ(view_timeline_inset_css({0, 10, 2, 0}), "10px auto");
  EXPECT_EQ(view_timeline_inset_css({2, 0, 1, 5}), "auto 5%");
  EXPECT_EQ(view_timeline_inset_css({1, 10, 0, 10}), "10% 10px");
}

GridLine line(GridLine::Kind k, int n, std::string name = "") {
  return GridLine{k, static_cast<std::uint16_t>(n), std::move(name)};
}

TEST(TimelineText, GridPlacements) {
  EXPECT_EQ(grid_line_css(line(GridLine::Line, -3)), "-3");
  EXPECT_EQ(grid_placement_css({line(GridLine::Line, 2), {}}), "2");
  EXPECT_EQ(grid_placement_css({line(GridLine::Named, 0, "a"), {}}), "a / auto");
  EXPECT_EQ(grid_placement_css({line(GridLine::Named, 0, "a"), line(GridLine::Named, 0, "a")}), "a");
  EXPECT_EQ(grid_placement_css({line(GridLine::Named, 0, "a"), line(GridLine::Named, 0, "b")}), "a / b");
  EXPECT_EQ(grid_placement_css({line(GridLine::Named, 2, "a"), {}}), "2 a");
  EXPECT_EQ(grid_placement_css({line(GridLine::Span, 2), line(GridLine::Span, 3)}), "span 2 / span 3");
  EXPECT_EQ(grid_line_css(line(GridLine::NamedSpan, 0, "x")), "span x");
  EXPECT_EQ(grid_line_css(line(GridLine::NamedSpan, 2, "x")), "span 2 x");
  EXPECT_EQ(grid_placement_css({{}, {}}), "auto");
  // A name that begins with a digit is escaped.
  std::string escaped = grid_line_css(line(GridLine::Named, 0, "1col"));
  EXPECT_EQ(escaped.substr(0, 1), "\\");
  EXPECT_NE(escaped, "1col");
}

}  // namespace
}  // namespace kernel::chrome
