#include "textflow/walker.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

namespace textflow {
namespace {

// Every character measures 10; the context is the text.
float ten_per_char(void* ctx, std::uint64_t a, std::uint64_t b) {
  const auto* text = static_cast<const std::string*>(ctx);
  return 10.0f * static_cast<float>(base::utf16_length(std::string_view(*text).substr(a, b - a)));
}

struct Walk {
  std::string text;
  TextWalk walk;
};

Walk walk(std::string text, std::uint8_t ws = kNormal, std::uint8_t ow = kWrapNormal, float hyphen = 0) {
  Walk w{std::move(text), {}};
  auto prepared = prepare_walk(w.text, walk_options(hyphen, ws, ow), {}, &w.text, ten_per_char);
  EXPECT_TRUE(prepared);
  if (prepared) w.walk = std::move(*prepared);
  return w;
}

TEST(LineWalker, EmptyText) {
  auto w = walk("");
  EXPECT_TRUE(w.walk.segments.empty());
  EXPECT_EQ(w.walk.unit_count, 0u);
  EXPECT_EQ(w.walk.content_segments, 0u);
  EXPECT_EQ(fit_line(w.walk, {}, 100).hyphen, 2);
}

TEST(LineWalker, SegmentsAndFitting) {
  auto w = walk("a b c");
  ASSERT_EQ(w.walk.segments.size(), 3u);
  EXPECT_EQ(w.walk.segments[0].word_width, 10);
  EXPECT_EQ(w.walk.segments[0].trailing_width, 10);
  EXPECT_EQ(w.walk.segments[2].trailing_width, 0);
  auto l = fit_line(w.walk, {}, 25);
  EXPECT_EQ(l.width, 10);
  EXPECT_EQ(l.end, (WalkCursor{2, 1, 0}));
  EXPECT_EQ(l.hyphen, 0);
  l = fit_line(w.walk, {}, 30);  // 30 <= 30.005
  EXPECT_EQ(l.width, 30);
  EXPECT_EQ(l.end, (WalkCursor{4, 2, 0}));
}

TEST(LineWalker, OverflowWrapSplitsBetweenClusters) {
  auto w = walk("abcdef", kNormal, kAnywhere);
  auto l = fit_line(w.walk, {}, 25);
  EXPECT_EQ(l.end, (WalkCursor{2, 0, 2}));
  EXPECT_EQ(l.width, 20);
  l = fit_line(w.walk, l.end, 25);
  EXPECT_EQ(l.end, (WalkCursor{4, 0, 4}));
  l = fit_line(w.walk, l.end, 25);
  EXPECT_EQ(l.end, (WalkCursor{6, 1, 0}));
  EXPECT_EQ(l.width, 20);

  auto plain = walk("abcdef");
  l = fit_line(plain.walk, {}, 25);
  EXPECT_EQ(l.width, 60);
  EXPECT_EQ(l.end, (WalkCursor{6, 1, 0}));
}

TEST(LineWalker, NoWrapAndPre) {
  auto nowrap = walk("aa bb cc", kNoWrap);
  auto l = fit_line(nowrap.walk, {}, 5);
  EXPECT_EQ(l.end.offset, 8u);
  auto pre = walk("aa bb\ncc", kPre);
  l = fit_line(pre.walk, {}, 5);
  EXPECT_EQ(l.end.offset, 6u);
  EXPECT_EQ(l.hard_break, 1);
  EXPECT_EQ(l.width, 50);
  // pre counts trailing spaces in the width; normal does not.
  auto pre_sp = walk("ab  \ncd", kPre);
  EXPECT_EQ(fit_line(pre_sp.walk, {}, 100).width, 40);
  auto normal_sp = walk("ab  cd");
  EXPECT_EQ(fit_line(normal_sp.walk, {}, 25).width, 20);
}

TEST(LineWalker, PreWrapLeadingSpacesHaveInk) {
  auto w = walk("  ab", kPreWrap);
  ASSERT_GE(w.walk.segments.size(), 1u);
  EXPECT_EQ(w.walk.segments[0].has_ink, 1);
  auto l = fit_line(w.walk, {}, 100);
  EXPECT_EQ(l.end.offset, 4u);
  EXPECT_EQ(l.width, 40);
}

TEST(LineWalker, PreLineKeepsTheLineFeed) {
  auto w = walk("a  \n  b", kPreLine);
  ASSERT_EQ(w.walk.segments.size(), 3u);
  EXPECT_EQ(w.walk.segments[0].hard_break, 1);
  EXPECT_EQ(w.walk.segments[0].word_width, 10);
  EXPECT_EQ(w.walk.segments[0].trailing_width, 10);
  EXPECT_EQ(w.walk.segments[1].has_ink, 0);
  auto l = fit_line(w.walk, {}, 100);
  EXPECT_EQ(l.hard_break, 1);
  l = fit_line(w.walk, l.end, 100);
  EXPECT_EQ(l.start.segment, 1u);
  EXPECT_EQ(l.width, 10);
  EXPECT_EQ(w.walk.content_segments, 3u);
}

TEST(LineWalker, CollapsedRunIsOneSpace) {
  auto w = walk("ab   \n  cd");
  ASSERT_EQ(w.walk.segments.size(), 2u);
  EXPECT_EQ(w.walk.segments[0].trailing_width, 10);
  EXPECT_EQ(w.walk.segments[0].hard_break, 0);
}

TEST(LineWalker, SoftHyphen) {
  auto w = walk("hyph\xC2\xAD" "en", kNormal, kWrapNormal, 5);
  auto l = fit_line(w.walk, {}, 45);
  EXPECT_EQ(l.width, 45);
  EXPECT_EQ(l.hyphen, 1);
  EXPECT_EQ(l.end.offset, 6u);
}

TEST(LineWalker, ZeroWidthSpaceHasInk) {
  auto w = walk("\xE2\x80\x8B");
  ASSERT_EQ(w.walk.segments.size(), 1u);
  EXPECT_EQ(w.walk.segments[0].has_ink, 1);
  EXPECT_EQ(w.walk.segments[0].word_width, 0);
}

TEST(LineWalker, ForeignAndStaleCursorsGiveNoLine) {
  auto w = walk("abc def", kNormal, kAnywhere);
  EXPECT_EQ(fit_line(w.walk, {3, 0, 0}, 100).hyphen, 2);   // offset is not the segment's start
  EXPECT_EQ(fit_line(w.walk, {0, 9, 0}, 100).hyphen, 2);   // no such segment
  EXPECT_EQ(fit_line(w.walk, {1, 0, 1}, 100).hyphen, 0);   // inside the word, valid
  EXPECT_EQ(fit_line(w.walk, {2, 0, 1}, 100).hyphen, 2);   // cluster end does not match
  EXPECT_EQ(fit_line(w.walk, {3, 0, 3}, 100).hyphen, 2);   // at the cluster count
}

TEST(LineWalker, RefusesInvalidInput) {
  std::string bad = "a\xC3";
  EXPECT_FALSE(prepare_walk(bad, 0, {}, &bad, ten_per_char));
  std::string ok = "abc";
  const std::uint64_t descending[] = {2, 1};
  EXPECT_FALSE(prepare_walk(ok, 0, descending, &ok, ten_per_char));
  const std::uint64_t outside[] = {9};
  EXPECT_FALSE(prepare_walk(ok, 0, outside, &ok, ten_per_char));
  EXPECT_FALSE(prepare_walk(ok, 0, {}, &ok, nullptr));
}

TEST(LineWalker, MeasuringResultsAreSanitised) {
  std::string text = "ab cd";
  auto wild = [](void*, std::uint64_t a, std::uint64_t) -> float {
    return a == 0 ? -5.0f : std::numeric_limits<float>::quiet_NaN();
  };
  auto w = prepare_walk(text, 0, {}, &text, wild);
  ASSERT_TRUE(w);
  for (const auto& s : w->segments) {
    EXPECT_EQ(s.word_width, 0);
    EXPECT_EQ(s.trailing_width, 0);
  }
  EXPECT_EQ(measure_span("a\fb", 0, 3, nullptr, [](void*, std::uint64_t, std::uint64_t) { return 3.0f; }), 6);
}

}  // namespace
}  // namespace textflow
