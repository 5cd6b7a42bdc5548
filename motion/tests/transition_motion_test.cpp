#include "motion/transition_motion.h"

#include <gtest/gtest.h>

namespace motion {
namespace {

TransitionSpec eased(double duration, double delay) {
  TransitionSpec t;
  t.duration = duration;
  t.delay = delay;
  t.timing = Easing::named(EasingKind::Ease);
  return t;
}

TEST(TransitionMotion, EasedDurationsAndDelays) {
  const MotionValue a{{0, 0, 0, 0}, 0}, b{{1, 0, 0, 0}, 0};
  auto m = build_transition_motion(eased(0.3, -0.1), AnimatedProperty::Opacity, a, b, {}, a, std::nullopt, 5, 0.5);
  EXPECT_DOUBLE_EQ(std::get<EasedTiming>(m.timing).duration, 0.15);
  EXPECT_DOUBLE_EQ(m.start, 5 - 0.05);
  m = build_transition_motion(eased(0.3, 0.1), AnimatedProperty::Opacity, a, b, {}, a, std::nullopt, 5, 0.5);
  EXPECT_DOUBLE_EQ(m.start, 5.1);
  EXPECT_EQ(m.clamp, kNoClamp);
  EXPECT_TRUE(std::holds_alternative<Running>(m.clock));
}

TEST(TransitionMotion, SpringSettleFromTheThrow) {
  TransitionSpec s;
  s.timing = Spring{170, 26, 1};
  const MotionValue zero{};
  auto m = build_transition_motion(s, AnimatedProperty::Opacity, zero, zero, {}, zero, std::nullopt, 0, 1);
  EXPECT_EQ(std::get<SpringTiming>(m.timing).settle, 0);
  // A translate of 50% of a 200-wide node settles like a 100-pixel throw.
  const MotionValue from{{0, 0, 50, 0}, 0};
  m = build_transition_motion(s, AnimatedProperty::Translate, from, zero, {}, from, NodeSize{200, 10}, 0, 1);
  EXPECT_DOUBLE_EQ(std::get<SpringTiming>(m.timing).settle, spring_settle_time({170, 26, 1}, 100, 0));
}

TEST(TransitionMotion, MixedColourSpacesRunInOklab) {
  const MotionValue srgb{{1, 1, 1, 1}, 0}, lab{{0.5, 0, 0, 1}, 1};
  const auto m = build_transition_motion(eased(1, 0), AnimatedProperty::Color, srgb, lab, {}, srgb, std::nullopt, 0, 1);
  EXPECT_EQ(m.from.flag, 1);
  EXPECT_NEAR(m.from.ch[0], 1, 1e-4);
  EXPECT_EQ(m.current.flag, 1);
}

}  // namespace
}  // namespace motion
