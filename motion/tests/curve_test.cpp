#include "motion/curve.h"

#include <gtest/gtest.h>

namespace motion {
namespace {

Motion spring_motion(double settle) {
  Motion m;
  m.property = AnimatedProperty::Translate;
  m.from = MotionValue{{0, 0, 0, 0}, 0};
  m.to = MotionValue{{100, 0, 0, 0}, 0};
  m.timing = SpringTiming{{170, 26, 1}, settle, {}};
  m.start = 3;
  return m;
}

TEST(MotionCurves, BakedSprings) {
  const auto half = bake_spring(spring_motion(0.5));
  ASSERT_EQ(half.samples.size(), 121u);
  EXPECT_EQ(half.samples.back(), spring_motion(0.5).to);
  EXPECT_EQ(half.samples.front(), spring_motion(0.5).from);
  EXPECT_EQ(bake_spring(spring_motion(0)).samples.size(), 2u);
  auto clamped = spring_motion(0.5);
  clamped.clamp = 1;
  clamped.clamp_low = 0;
  clamped.clamp_high = 50;
  for (const auto& s : bake_spring(clamped).samples) EXPECT_LE(s.ch[0], 50);
  Motion eased;
  eased.timing = EasedTiming{Easing::step_easing(3, StepPosition::JumpNone), 0.7};
  const auto curve = motion_curve(eased);
  ASSERT_TRUE(std::holds_alternative<EasedCurve>(curve));
  EXPECT_EQ(std::get<EasedCurve>(curve).duration, 0.7);
  EXPECT_EQ(std::get<EasedCurve>(curve).easing.steps, 3);
}

TEST(MotionCurves, ListEquality) {
  const auto r = *parse_transform_list("rotate(10deg)");
  EXPECT_TRUE(transform_list_eq(r, *parse_transform_list("rotate(10deg)")));
  EXPECT_FALSE(transform_list_eq(*parse_transform_list("translate(1px, 0)"), *parse_transform_list("translate(1px, 0.0001px)")));
  FilterItem a;
  a.kind = FilterKind::DropShadow;
  a.light = {1, 1, 1, 1, false};
  FilterItem b = a;
  EXPECT_TRUE(filter_item_eq(a, b));
  b.amount = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(filter_item_eq(b, b));
}

}  // namespace
}  // namespace motion
