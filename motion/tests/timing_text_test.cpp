#include "motion/timing_text.h"

#include <gtest/gtest.h>

#include <string>

namespace motion {
namespace {

Easing easing(std::string_view text) {
  auto r = parse_easing(text);
  EXPECT_TRUE(r) << text;
  if (!r || !std::holds_alternative<Easing>(*r)) return {};
  return std::get<Easing>(*r);
}

MotionParseError::Kind failure(std::string_view text) {
  auto r = parse_easing(text);
  EXPECT_FALSE(r) << text;
  return r ? MotionParseError::Kind{} : r.error().kind;
}

TEST(ParseEasing, KeywordsAndSteps) {
  EXPECT_EQ(easing("EASE-IN").kind, EasingKind::EaseIn);
  auto s = easing("step-start");
  EXPECT_EQ(s.kind, EasingKind::Steps);
  EXPECT_EQ(s.steps, 1);
  EXPECT_EQ(s.position, StepPosition::JumpStart);
  s = easing("steps(3)");
  EXPECT_EQ(s.steps, 3);
  EXPECT_EQ(s.position, StepPosition::JumpEnd);
  EXPECT_EQ(easing("steps(3, START)").position, StepPosition::JumpStart);
  EXPECT_EQ(check_easing(easing("steps(0)")), EasingError::ZeroSteps);
  EXPECT_EQ(check_easing(easing("steps(1, jump-none)")), EasingError::JumpNoneNeedsTwoSteps);
  EXPECT_EQ(failure("steps(70000)"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(failure("steps(-1)"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(failure("steps(2, middle)"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(failure("steps (2)"), MotionParseError::Kind::NotAnEasing);
  EXPECT_EQ(failure("wobble"), MotionParseError::Kind::NotAnEasing);
  EXPECT_EQ(failure("cubic-bezier(0,0,1,1"), MotionParseError::Kind::NotAnEasing);
  EXPECT_EQ(parse_easing("steps(2, middle)").error().function, "steps");
}

TEST(ParseEasing, CubicBezier) {
  const auto e = easing("cubic-bezier(0.25, 0.1, 0.25, 1)");
  EXPECT_EQ(e.kind, EasingKind::CubicBezier);
  EXPECT_EQ(e.x1, 0.25);
  EXPECT_EQ(e.y1, 0.1);
  EXPECT_EQ(e.x2, 0.25);
  EXPECT_EQ(e.y2, 1);
  EXPECT_EQ(check_easing(easing("cubic-bezier(1.5, 0, 0, 1)")), EasingError::ControlPointOutOfRange);
  EXPECT_EQ(check_easing(easing("cubic-bezier(0, 2, 1, -1)")), std::nullopt);
  EXPECT_EQ(failure("cubic-bezier(0, 0, 1)"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(failure("cubic-bezier(0, 0, 1, 1e)"), MotionParseError::Kind::BadEasingFunction);
}

TEST(ParseEasing, LinearStops) {
  using S = std::vector<LinearStop>;
  EXPECT_EQ(easing("linear(0, 1)").stops, (S{{0, 0}, {1, 1}}));
  EXPECT_EQ(easing("linear(0, 0.5 25% 75%, 1)").stops, (S{{0, 0}, {0.25, 0.5}, {0.75, 0.5}, {1, 1}}));
  const auto spread = easing("linear(0, 0.5, 0.8, 1)").stops;
  ASSERT_EQ(spread.size(), 4u);
  EXPECT_DOUBLE_EQ(spread[1].input, 1.0 / 3);
  EXPECT_DOUBLE_EQ(spread[2].input, 2.0 / 3);
  EXPECT_EQ(easing("linear(0, 50% 0.5, 1)").stops, (S{{0, 0}, {0.5, 0.5}, {1, 1}}));
  EXPECT_EQ(easing("linear(0 50%, 1 20%)").stops, (S{{0.5, 0}, {0.5, 1}}));
  EXPECT_EQ(failure("linear(1)"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(failure("linear()"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(failure("linear(0, 1 2 3 4)"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(failure("linear(0, 1 50)"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(check_easing(easing("linear(0, 1 150%)")), EasingError::StopOutOfRange);
  std::string many = "linear(";
  for (int i = 0; i < 65; ++i) many += (i ? ", " : "") + std::to_string(i % 2);
  EXPECT_EQ(check_easing(easing(many + ")")), EasingError::TooManyStops);
}

TEST(ParseEasing, Springs) {
  auto spring = [](std::string_view t) {
    auto r = parse_easing(t);
    EXPECT_TRUE(r && std::holds_alternative<Spring>(*r)) << t;
    return r && std::holds_alternative<Spring>(*r) ? std::get<Spring>(*r) : Spring{};
  };
  auto d = spring("-loram-spring()");
  EXPECT_EQ(d.stiffness, 100);
  EXPECT_EQ(d.damping, 10);
  EXPECT_EQ(d.mass, 1);
  auto s = spring("-LORAM-SPRING(200, 20, 1)");
  EXPECT_EQ(s.stiffness, 200);
  EXPECT_EQ(failure("-loram-spring(1, 2)"), MotionParseError::Kind::BadEasingFunction);
  EXPECT_EQ(check_spring(spring("-loram-spring(0, 10, 1)"))->kind, SpringError::Kind::NonPositiveStiffness);
  EXPECT_EQ(check_spring({100, -1, 1})->kind, SpringError::Kind::NegativeDamping);
  EXPECT_EQ(check_spring({100, 1, 0})->kind, SpringError::Kind::NonPositiveMass);
  EXPECT_EQ(check_spring({100, std::numeric_limits<double>::infinity(), 1}),
            (SpringError{SpringError::Kind::NonFinite, "damping"}));
  EXPECT_EQ(check_spring({1e300, 1, 1e-300})->kind, SpringError::Kind::OutOfRange);
  EXPECT_EQ(check_spring({100, 10, 1}), std::nullopt);
  EXPECT_TRUE(is_easing_token("Spring(1)"));
  EXPECT_TRUE(is_easing_token("STEPS(2)"));
  EXPECT_TRUE(is_easing_token("ease"));
  EXPECT_FALSE(is_easing_token("slide-in"));
  EXPECT_EQ(failure("spring(1)"), MotionParseError::Kind::NotAnEasing);
}

TEST(ResolveSpringTiming, ColoursRunSpringsAsCurves) {
  const TimedMotion t{Spring{100, 10, 1}, 0, 0.2};
  const auto colour = resolve_spring_timing(t, AnimatedProperty::Color);
  ASSERT_TRUE(std::holds_alternative<Easing>(colour.timing));
  const auto& e = std::get<Easing>(colour.timing);
  EXPECT_EQ(e.kind, EasingKind::LinearStops);
  EXPECT_EQ(e.stops.back(), (LinearStop{1, 1}));
  EXPECT_EQ(e.stops.front(), (LinearStop{0, 0}));
  // About 60 stops a second of settle time: more than a written linear() may
  // hold, which is why the curve is never put through the text checks.
  EXPECT_GT(e.stops.size(), kMaxLinearStops);
  for (std::size_t i = 1; i < e.stops.size(); ++i) EXPECT_LE(e.stops[i - 1].input, e.stops[i].input);
  EXPECT_EQ(colour.delay, 0.2);
  EXPECT_NEAR(colour.duration, spring_settle_time({100, 10, 1}, 1, 0), 1e-12);
  EXPECT_TRUE(std::holds_alternative<Spring>(resolve_spring_timing(t, AnimatedProperty::Opacity).timing));
}

TEST(MotionValueDelta, SpacesAgree) {
  const MotionValue a{{3, 4, 0, 0}, 0}, b{{1, 1, 0, 0}, 0};
  EXPECT_EQ(motion_value_delta(a, b), (MotionValue{{2, 3, 0, 0}, 0}));
  const MotionValue white{{1, 1, 1, 1}, 0}, lab{{0.5, 0, 0, 1}, 1};
  const auto d = motion_value_delta(white, lab);
  EXPECT_EQ(d.flag, 1);
  EXPECT_NEAR(d.ch[0], 0.5, 1e-4);
}

}  // namespace
}  // namespace motion
