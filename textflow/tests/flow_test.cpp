#include "textflow/flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace textflow {
namespace {

float ten_per_byte(void*, std::uint64_t a, std::uint64_t b) { return 10.0f * static_cast<float>(b - a); }

TextWalk walk(const std::string& text) {
  auto w = prepare_walk(text, walk_options(0, kNormal, kWrapNormal), {}, nullptr, ten_per_byte);
  EXPECT_TRUE(w);
  return w ? *w : TextWalk{};
}

FlowParams params(float width, float lh, std::uint32_t max_lines = 0, bool rtl = false) {
  return FlowParams{width, lh, 40, max_lines, rtl};
}

TEST(FlowLines, NoShapesFillsFullLines) {
  const auto w = walk("aaa bbb ccc");
  std::vector<LineFragment> out;
  const auto r = flow_lines(w, {}, params(75, 20), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (LineFragment{0, 8, 0, 0, 70, 0, 0}));
  EXPECT_EQ(out[1], (LineFragment{8, 11, 0, 20, 30, 1, 0}));
  EXPECT_EQ(r.height, 40);
  EXPECT_TRUE(r.complete);
  EXPECT_FALSE(r.stopped_at_max_lines);
  EXPECT_EQ(r.packed(), 0x42200000ull | (1ull << 32));
}

TEST(FlowLines, CircleSplitsLinesIntoTwoBands) {
  const auto w = walk("aaaaa bbbbb ccccc ddddd");
  const ExclusionShape circle{shape::Circle{200, 10, 20}};  // blocks 180..220 on line 0
  std::vector<LineFragment> out;
  const auto r = flow_lines(w, std::span(&circle, 1), params(400, 20), out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].line, 0u);
  EXPECT_EQ(out[1].line, 0u);
  EXPECT_FLOAT_EQ(out[1].x, 220);
  EXPECT_TRUE(r.complete);
}

TEST(FlowLines, NarrowGapIsNotUsedAndRtlFillsFromTheRight) {
  const auto w = walk("ab cd");
  const ExclusionShape rect{shape::RoundRect{30, 0, 100, 20, 0}};  // leaves 0..30 (< 40) and 130..400
  std::vector<LineFragment> out;
  flow_lines(w, std::span(&rect, 1), params(400, 20), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 130);
  const ExclusionShape mid{shape::RoundRect{150, 0, 100, 20, 0}};
  flow_lines(w, std::span(&mid, 1), params(400, 20, 0, true), out);
  ASSERT_GE(out.size(), 1u);
  EXPECT_EQ(out[0].x, 250);
}

TEST(FlowLines, BlockedLinesAreSkippedInOneStep) {
  const auto w = walk("abc");
  const ExclusionShape rect{shape::RoundRect{0, 0, 400, 95, 0}};
  std::vector<LineFragment> out;
  const auto r = flow_lines(w, std::span(&rect, 1), params(400, 20), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].y, 100);
  EXPECT_EQ(out[0].line, 5u);
  EXPECT_EQ(r.height, 120);

  const auto spans = make_spans(0, 0, 10, {{0, 400}, {0, 400}, {0, 400}});
  const auto r2 = flow_lines(w, std::span(&spans, 1), params(400, 8), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].y, 32);  // line 0 jumps to 2, line 2 (16..24) to 3, line 3 (24..32) to 4
  EXPECT_TRUE(r2.complete);
}

TEST(FlowLines, WordWiderThanPartialBandMovesOn) {
  const auto w = walk("aaaaaaaaaa");  // 100 wide
  const ExclusionShape rect{shape::RoundRect{60, 0, 40, 20, 0}};  // bands 0..60 and 100..300
  std::vector<LineFragment> out;
  flow_lines(w, std::span(&rect, 1), params(300, 20), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 100);
  // A word wider than a full line is placed and overflows.
  flow_lines(w, {}, params(50, 20), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].width, 100);
}

TEST(FlowLines, MaxLinesAndDegenerateInput) {
  const auto w = walk("aa bb cc dd");
  std::vector<LineFragment> out;
  auto r = flow_lines(w, {}, params(25, 10, 2), out);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_FALSE(r.complete);
  EXPECT_TRUE(r.stopped_at_max_lines);

  const auto empty = walk("");
  r = flow_lines(empty, {}, params(100, 10), out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(r.height, 0);
  EXPECT_TRUE(r.complete);

  for (float lh : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
    r = flow_lines(w, {}, params(100, lh), out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(r.complete);
    r = flow_lines(empty, {}, params(100, lh), out);
    EXPECT_TRUE(r.complete);
  }
}

TEST(FlowLines, TextThatNeverFitsEndsAtTheCap) {
  const auto w = walk("aaaaaaaaaa");
  // Every line has only two 45-wide bands: the word never fits.
  const ExclusionShape rect{shape::RoundRect{45, -1e6f, 10, 2e6f, 0}};
  std::vector<LineFragment> out;
  const auto r = flow_lines(w, std::span(&rect, 1), FlowParams{100, 10, 40, 0, false}, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(r.complete);
}

TEST(FlowLines, TooManyShapesGiveTheEmptyResult) {
  const auto w = walk("abc");
  std::vector<ExclusionShape> shapes(kMaxFlowShapes + 1, ExclusionShape{shape::Circle{0, 0, 1}});
  std::vector<LineFragment> out{LineFragment{}};
  const auto r = flow_lines(w, shapes, params(100, 10), out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(r.complete);
}

TEST(MergeBlockedFragment, MergesTouchingIntervals) {
  std::vector<LineFragment> list;
  merge_blocked_fragment(100, 0, list, 10, 20);
  merge_blocked_fragment(100, 0, list, 30, 40);
  merge_blocked_fragment(100, 0, list, 20, 30);  // touches both
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].x, 10);
  EXPECT_EQ(list[0].width, 30);
  merge_blocked_fragment(100, 0, list, -50, 5);  // clipped to 0..5
  merge_blocked_fragment(100, 0, list, 95, 500);
  merge_blocked_fragment(100, 0, list, NAN, NAN);
  EXPECT_EQ(list.size(), 3u);
}

}  // namespace
}  // namespace textflow
