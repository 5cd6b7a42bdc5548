#include "motion/animation_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace motion {
namespace {

AnimationList list(std::string_view t) {
  auto r = parse_animation_list(t);
  EXPECT_TRUE(r) << t << ": " << (r ? "" : r.error().text);
  return r.value_or(AnimationList{});
}

MotionParseError error(std::string_view t) {
  auto r = parse_animation_list(t);
  EXPECT_FALSE(r) << t;
  return r ? MotionParseError{} : r.error();
}

TEST(AnimationText, EmptyAndDropped) {
  EXPECT_TRUE(list("").empty());
  EXPECT_TRUE(list("   ").empty());
  EXPECT_TRUE(list("NONE").empty());
  EXPECT_TRUE(list("none, none").empty());
  EXPECT_TRUE(list("2s").empty());
  EXPECT_TRUE(list("'none' 1s").empty());
}

TEST(AnimationText, Parts) {
  auto l = list("fade 1s 500ms");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].name, "fade");
  EXPECT_EQ(l[0].duration, 1);
  EXPECT_EQ(l[0].delay, 0.5);
  EXPECT_EQ(l[0].easing.kind, EasingKind::Ease);
  EXPECT_EQ(l[0].keyframes, empty_keyframe_list());
  EXPECT_EQ(error("fade 1s 2s 3s").text, "`fade 1s 2s 3s` has a third time: an animation takes a duration, then a delay");
  EXPECT_EQ(list("fade 1.5")[0].iteration_count, 1.5);
  EXPECT_EQ(error("fade 2 3").text, "`fade 2 3` gives an iteration count twice, `3` the second time: an animation takes one");
  EXPECT_EQ(error("fade spin").text, "`fade spin` has a second name, `spin`, beside `fade`: an animation has one");
  l = list("reverse reverse");
  EXPECT_EQ(l[0].direction, AnimationDirection::Reverse);
  EXPECT_EQ(l[0].name, "reverse");
  l = list("ease ease");
  EXPECT_EQ(l[0].name, "ease");
  EXPECT_EQ(error("fade -2s").value_error, MotionValueError::NegativeDuration);
  EXPECT_EQ(list("fade 1s -2s")[0].delay, -2);
  EXPECT_TRUE(std::isinf(list("fade infinite")[0].iteration_count));
  EXPECT_EQ(error("fade -1").kind, MotionParseError::Kind::Message);
  EXPECT_TRUE(error("fade -1").text.starts_with("`-1` in `fade -1` is no part of an animation"));
  EXPECT_TRUE(error("initial 1s").text.starts_with("`initial` in `initial 1s` is no part"));
  EXPECT_NE(list("Fade")[0].name, list("fade")[0].name);
  EXPECT_TRUE(error("fade 1x").text.starts_with("`1x` in"));
  EXPECT_EQ(error("fade 1.2.3s").kind, MotionParseError::Kind::NotATime);
  EXPECT_TRUE(error("fade spring(1)").text.starts_with("`spring(1)` is not an easing"));
  EXPECT_EQ(error("fade ease-in linear").text,
            "`fade ease-in linear` gives an easing twice, `linear` the second time: an animation takes one");
  EXPECT_EQ(error("fade -loram-spring()").kind, MotionParseError::Kind::SpringNotAllowed);
  EXPECT_EQ(error("fade steps(0)").value_error, MotionValueError::Easing);
  // Quotes do not protect white space: the entry is split first.
  EXPECT_EQ(list("'my-fade' 2s paused both alternate")[0].name, "my-fade");
  EXPECT_TRUE(error("\"my fade\" 2s").text.starts_with("`\"my` in"));
}

TEST(AnimationText, ListLimits) {
  std::string eight, nine;
  for (int i = 0; i < 9; ++i) {
    if (i < 8) eight += (i ? ", a" : "a") + std::to_string(i);
    nine += (i ? ", a" : "a") + std::to_string(i);
  }
  EXPECT_EQ(list(eight).size(), 8u);
  EXPECT_EQ(error(nine).value_error, MotionValueError::TooMany);
  EXPECT_EQ(list(nine.substr(0, nine.rfind(',')) + ", 1s, 2s").size(), 8u);
  EXPECT_TRUE(error("a 1s ease 2s 3 normal both running x").text.find("more than eight parts") != std::string::npos);
  EXPECT_EQ(error("fade, , spin").text, "`fade, , spin` has an empty entry: each comma separates two animations");
}

TEST(AnimationText, ComposedLonghands) {
  const std::string sep(1, kComposedSeparator);
  auto composed = [&](std::initializer_list<const char*> f) {
    std::string s;
    for (const char* x : f) s += sep + x;
    return s;
  };
  auto l = list(composed({"spin", "2s", "linear", "0s", "3", "alternate", "forwards", "paused"}));
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].iteration_count, 3);
  EXPECT_TRUE(l[0].paused);
  EXPECT_TRUE(list(composed({"none", "2s", "linear", "0s", "3", "normal", "none", "running"})).empty());
  EXPECT_EQ(error(composed({"spin", "2s", "linear", "0s", "3", "normal", "none"})).text,
            "malformed composed animation longhands");
  EXPECT_EQ(error(composed({"spin", "2s", "linear", "0s", "-1", "normal", "none", "running"})).text,
            "`-1` is not an iteration count: a number 0 or more, or `infinite`");
  EXPECT_EQ(error(composed({"spin", "", "linear", "0s", "1", "normal", "none", "running"})).kind,
            MotionParseError::Kind::NotATime);
}

}  // namespace
}  // namespace motion
