#include "motion/transition_text.h"

#include <gtest/gtest.h>

#include <string>

namespace motion {
namespace {

TransitionList list(std::string_view t) {
  auto r = parse_transition_list(t);
  EXPECT_TRUE(r) << t << ": " << (r ? "" : r.error().text);
  return r.value_or(TransitionList{});
}
MotionParseError error(std::string_view t) {
  auto r = parse_transition_list(t);
  EXPECT_FALSE(r) << t;
  return r ? MotionParseError{} : r.error();
}
using TK = TransitionValueError::Kind;
std::uint8_t code(TK k) { return static_cast<std::uint8_t>(k); }

TEST(TransitionText, Entries) {
  EXPECT_TRUE(list("").empty());
  EXPECT_TRUE(list("  ").empty());
  EXPECT_TRUE(list("NONE").empty());
  auto l = list("opacity 200ms");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].property, 3);
  EXPECT_DOUBLE_EQ(l[0].duration, 0.2);
  EXPECT_EQ(std::get<Easing>(l[0].timing).kind, EasingKind::Ease);
  EXPECT_EQ(list("200ms")[0].property, kAllProperties);
  EXPECT_EQ(list("Opacity 1s")[0].property, 3);
  EXPECT_EQ(list("OPACITY 1s")[0].property, 3);
  EXPECT_EQ(list("border-color 1s")[0].property, kBorderColors);
  EXPECT_EQ(error("opacity 2").kind, MotionParseError::Kind::NotATime);
  EXPECT_EQ(error("opacity 1s 2s 3s").text, "`opacity 1s 2s 3s` has a third time: a transition takes a duration, then a delay");
  EXPECT_EQ(error("opacity color 1s").text, "`opacity color 1s` names two properties: a transition names one (`all` for every one)");
  EXPECT_TRUE(error("all border-color").text.find("names two properties") != std::string::npos);
  auto unknown = error("margin 1s");
  EXPECT_EQ(unknown.kind, MotionParseError::Kind::UnknownProperty);
  EXPECT_EQ(unknown.text, "margin");
  EXPECT_EQ(error("opacity margin").kind, MotionParseError::Kind::NotAnEasing);
  EXPECT_EQ(error("opacity ease linear").text, "`opacity ease linear` has two easings: a transition takes one");
  EXPECT_EQ(error("box-shadow-color 1s").kind, MotionParseError::Kind::UnknownProperty);
  EXPECT_EQ(error("layout 1s").kind, MotionParseError::Kind::UnknownProperty);
  EXPECT_TRUE(error("a b c d e").text.find("more than four parts") != std::string::npos);
  EXPECT_EQ(error("opacity 1s, , color 1s").text, "`opacity 1s, , color 1s` has an empty entry: each comma separates two transitions");
}

TEST(TransitionText, TimingChecks) {
  EXPECT_EQ(error("opacity 1s -loram-spring()").detail, code(TK::SpringDeclaresDuration));
  EXPECT_EQ(error("opacity -loram-spring() 0s -1s").detail, code(TK::SpringNegativeDelay));
  auto spring = list("opacity -loram-spring()");
  EXPECT_TRUE(std::holds_alternative<Spring>(spring[0].timing));
  EXPECT_EQ(spring[0].duration, 0);
  EXPECT_EQ(error("opacity -1s").detail, code(TK::NegativeDuration));
  EXPECT_EQ(list("opacity 1s -1s")[0].delay, -1);
  EXPECT_EQ(error("opacity 1s steps(0)").detail, code(TK::Easing));
  EXPECT_EQ(error("opacity -loram-spring(0, 1, 1)").detail, code(TK::Spring));
  std::string eight, nine;
  for (int i = 0; i < 9; ++i) {
    if (i < 8) eight += i ? ", opacity 1s" : "opacity 1s";
    nine += i ? ", opacity 1s" : "opacity 1s";
  }
  EXPECT_EQ(list(eight).size(), 8u);
  EXPECT_EQ(error(nine).detail, code(TK::TooMany));
  EXPECT_EQ(check_transition_list(TransitionList(9))->kind, TK::TooMany);
  EXPECT_FALSE(check_transition_list({}));
}

}  // namespace
}  // namespace motion
