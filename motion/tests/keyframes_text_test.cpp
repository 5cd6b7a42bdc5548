#include "motion/keyframes_text.h"

#include <gtest/gtest.h>

#include <string>

namespace motion {
namespace {

KeyframeList kf(std::string_view t) {
  auto r = parse_keyframes(t);
  EXPECT_TRUE(r) << t << ": " << (r ? "" : r.error().text);
  return r.value_or(KeyframeList{});
}
MotionParseError error(std::string_view t) {
  auto r = parse_keyframes(t);
  EXPECT_FALSE(r) << t;
  return r ? MotionParseError{} : r.error();
}

TEST(KeyframesText, SelectorsAndMerging) {
  auto l = kf("from { opacity: 0 } to { opacity: 1 }");
  ASSERT_EQ(l.frames.size(), 2u);
  EXPECT_EQ(l.frames[0].offset, 0);
  EXPECT_EQ(l.frames[1].values[0].second.ch[0], 1);
  l = kf("0%, 100% { opacity: 0.5 }");
  ASSERT_EQ(l.frames.size(), 2u);
  EXPECT_EQ(l.frames[1].values[0].second.ch[0], 0.5);
  l = kf("50% { opacity: 0 } 50% { opacity: 1 }");
  ASSERT_EQ(l.frames.size(), 1u);
  EXPECT_EQ(l.frames[0].values.size(), 1u);
  EXPECT_EQ(l.frames[0].values[0].second.ch[0], 1);
  l = kf("50% { opacity: 0; animation-timing-function: linear } 50% { opacity: 1 }");
  ASSERT_EQ(l.frames.size(), 2u);
  EXPECT_TRUE(l.frames[0].easing);
  EXPECT_TRUE(kf("FROM { opacity: 0 }").frames.size() == 1);
  l = kf("to { opacity: 1 } from { opacity: 0 }");
  EXPECT_EQ(l.frames[0].offset, 0);  // sorted
}

TEST(KeyframesText, Failures) {
  EXPECT_TRUE(error("101% { opacity: 0 }").text.starts_with("`101%` is not a keyframe selector"));
  EXPECT_TRUE(error("-1% { opacity: 0 }").text.starts_with("`-1%` is not a keyframe selector"));
  EXPECT_EQ(error("from { opacity 0 }").text, "`opacity 0` in a keyframe is not `property: value`");
  EXPECT_EQ(error("from { height: 10px }").text, "`height` is not a property keyframes animate");
  EXPECT_EQ(error("from { Opacity: 0 }").text, "`Opacity` is not a property keyframes animate");
  EXPECT_EQ(error("from { opacity: 0 ").text, "`from { opacity: 0 ` has no closing `}`");
  EXPECT_TRUE(error("opacity: 0").text.find("has no `{`") != std::string::npos);
  EXPECT_TRUE(error("from { font-variation-settings: normal }").text.starts_with("`normal` names no axes"));
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += (i ? ", '" : "'") + std::string("ax") + char('a' + i) + "x' 1";
  EXPECT_TRUE(error("from { font-variation-settings: " + nine + " }").text.find("names more than 8 axes") != std::string::npos);
  EXPECT_EQ(error("from { animation-timing-function: -loram-spring() }").kind, MotionParseError::Kind::SpringNotAllowed);
  EXPECT_EQ(error("from { opacity: lots }").text, "`lots` is not a value `opacity` takes");
  std::string many;
  for (int i = 0; i <= 32; ++i) many += std::to_string(i) + "% { opacity: 1 } ";
  EXPECT_EQ(error(many).value_error, MotionValueError::TooManyKeyframes);
}

TEST(KeyframesText, ValueRules) {
  auto v = [](std::string_view decl) {
    auto l = kf(std::string("from { ") + std::string(decl) + " }");
    return l.frames.empty() || l.frames[0].values.empty() ? MotionValue{} : l.frames[0].values[0].second;
  };
  EXPECT_EQ(v("font-stretch: condensed").ch[0], 75);
  EXPECT_EQ(v("font-stretch: 80%").ch[0], 80);
  EXPECT_EQ(v("font-weight: bold").ch[0], 700);
  EXPECT_EQ(v("opacity: 50%").ch[0], 0.5);
  EXPECT_EQ(v("translate: 10px 20%"), (MotionValue{{10, 0, 0, 20}, 0}));
  EXPECT_EQ(v("scale: 2"), (MotionValue{{2, 2, 0, 0}, 0}));
  EXPECT_EQ(v("rotate: y 0.5turn"), (MotionValue{{180, 0, 1, 0}, 0}));
  EXPECT_EQ(v("visibility: hidden").ch[0], 1);
  EXPECT_EQ(v("cx: 4px").ch[0], 4);
  const auto axes = v("font-variation-settings: \"wght\" 400");
  EXPECT_EQ(axes.ch[0], 400);
  EXPECT_EQ(axes.ch[1], 'w' * 256 + 'g');
  auto t = kf("to { transform: rotate(10deg) translate(1px) }");
  ASSERT_EQ(t.frames[0].shapes.size(), 1u);
  EXPECT_EQ(std::get<TransformList>(t.frames[0].shapes[0].second).size(), 2u);
  auto c = kf("to { clip-path: circle(10px) }");
  EXPECT_TRUE(std::holds_alternative<ClipValue>(c.frames[0].shapes[0].second));
  EXPECT_FALSE(parse_keyframes("from { translate: 10vw }"));
  EXPECT_TRUE(parse_keyframes("from { translate: 0vw }"));
}

}  // namespace
}  // namespace motion
