#include "motion/sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motion/color.h"

namespace motion {
namespace {

Motion linear(AnimatedProperty p, MotionValue from, MotionValue to, double duration, double start = 0) {
  Motion m;
  m.property = p;
  m.from = from;
  m.to = to;
  m.timing = EasedTiming{Easing{}, duration};
  m.start = start;
  return m;
}

MotionValue v1(double x) { return MotionValue{{x, 0, 0, 0}, 0}; }

TEST(SampleMotion, EasedPhases) {
  const auto zero = linear(AnimatedProperty::Opacity, v1(0), v1(1), 0, 5);
  auto s = sample_motion(zero, 5);
  EXPECT_TRUE(s.finished);
  EXPECT_EQ(s.value, v1(1));
  s = sample_motion(zero, 4.999);
  EXPECT_FALSE(s.finished);
  EXPECT_EQ(s.value, v1(0));

  auto m = linear(AnimatedProperty::Opacity, v1(0), v1(100), 0.5);
  s = sample_motion(m, 0.25);
  EXPECT_DOUBLE_EQ(s.value.ch[0], 50);
  EXPECT_NEAR(s.velocity.ch[0], 200, 1e-9);
  s = sample_motion(m, 0);
  EXPECT_NEAR(s.velocity.ch[0], 100, 1e-9);  // one-sided difference over the full window

  m.clock = Frozen{0.1};
  EXPECT_DOUBLE_EQ(sample_motion(m, 0.4).value.ch[0], 20);
}

TEST(SampleMotion, SpringBeforeStartAndClamp) {
  Motion m;
  m.property = AnimatedProperty::Translate;
  m.from = v1(0);
  m.to = v1(100);
  m.timing = SpringTiming{{100, 10, 1}, 2, v1(7)};
  m.start = 1;
  auto s = sample_motion(m, 0.5);
  EXPECT_EQ(s.value, v1(0));
  EXPECT_EQ(s.velocity.ch[0], 7);
  s = sample_motion(m, 1.2);
  const auto r = spring_response({100, 10, 1}, -100, 7, 0.2);
  EXPECT_NEAR(s.value.ch[0], 100 + r.x, 1e-9);
  EXPECT_TRUE(sample_motion(m, 3).finished);

  // Clamp on channel 1 to [0, 100].
  Motion c = linear(AnimatedProperty::Translate, MotionValue{{0, 0, 0, 0}, 0}, MotionValue{{0, 240, 0, 0}, 0}, 2);
  c.clamp = 2;
  c.clamp_low = 0;
  c.clamp_high = 100;
  s = sample_motion(c, 1);  // 120, moving outwards at 120 per second
  EXPECT_EQ(s.value.ch[1], 100);
  EXPECT_EQ(s.velocity.ch[1], 0);
  Motion back = linear(AnimatedProperty::Translate, MotionValue{{0, 240, 0, 0}, 0}, MotionValue{{0, 0, 0, 0}, 0}, 2);
  back.clamp = 2;
  back.clamp_high = 100;
  s = sample_motion(back, 1);
  EXPECT_EQ(s.value.ch[1], 100);
  EXPECT_LT(s.velocity.ch[1], 0);
}

// The frame advance reads values through the value-only path: it must show
// what the full sample shows, for every kind of motion and phase.
TEST(SampleMotion, ValueOnlyPathAgrees) {
  std::vector<Motion> motions;
  motions.push_back(linear(AnimatedProperty::Opacity, v1(0), v1(1), 0.5, 1));
  auto eased = linear(AnimatedProperty::Rotate, MotionValue{{90, 1, 0, 0}, 0}, MotionValue{{90, 0, 1, 0}, 0}, 0.6);
  eased.timing = EasedTiming{Easing::named(EasingKind::EaseInOut), 0.6};
  motions.push_back(eased);
  auto colour = linear(AnimatedProperty::BackgroundColor, MotionValue{{1, 0, 0, 1}, 0},
                       MotionValue{{0.6, 0.1, -0.1, 1}, 1}, 0.5);
  colour.timing = EasedTiming{Easing::step_easing(4, StepPosition::JumpStart), 0.5};
  motions.push_back(colour);
  motions.push_back(linear(AnimatedProperty::Visibility, v1(1), v1(0), 0.4));
  auto clamped = linear(AnimatedProperty::Translate, MotionValue{{0, 0, 0, 0}, 0}, MotionValue{{0, 150, 0, 0}, 0}, 1);
  clamped.clamp = 2;
  clamped.clamp_high = 100;
  motions.push_back(clamped);
  auto spring = clamped;
  spring.timing = SpringTiming{{170, 5, 1}, 3, MotionValue{{4, -30, 0, 0}, 0}};
  motions.push_back(spring);
  auto frozen = motions[0];
  frozen.clock = Frozen{1.2};
  motions.push_back(frozen);
  for (const auto& m : motions)
    for (double t = -0.1; t < 3.5; t += 0.0625) {
      const MotionSample full = sample_motion(m, t), value = sample_motion_value(m, t);
      EXPECT_EQ(full.value, value.value) << static_cast<int>(m.property) << " at " << t;
      EXPECT_EQ(full.finished, value.finished);
    }
}

TEST(Rotation, LinearAndSlerp) {
  const MotionValue z0{{0, 0, 0, 1}, 0}, z90{{90, 0, 0, 1}, 0};
  auto m = linear(AnimatedProperty::Rotate, z0, z90, 1);
  EXPECT_DOUBLE_EQ(blend_values(m, 0.5).ch[0], 45);
  const MotionValue x90{{90, 1, 0, 0}, 0}, y90{{90, 0, 1, 0}, 0};
  const auto half = slerp_rotation(x90, y90, 0.5);
  EXPECT_NEAR(half.ch[0], 70.528779365509308, 1e-9);
  EXPECT_NEAR(half.ch[1], 1 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(half.ch[2], 1 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(half.ch[3], 0, 1e-12);
  const MotionValue nearly{{90, 1e-8, 0, 1}, 0};
  EXPECT_DOUBLE_EQ(rotation_distance(z0, nearly), 90);
  EXPECT_NEAR(rotation_distance(x90, y90), 120, 1e-9);
}

TEST(Blend, VisibilityAndColourSpaces) {
  auto vis = linear(AnimatedProperty::Visibility, v1(1), v1(0), 1);
  EXPECT_EQ(blend_values(vis, 0.3), MotionValue{});
  EXPECT_EQ(blend_values(vis, 0), v1(1));
  vis.from = v1(0);
  vis.to = v1(1);
  EXPECT_EQ(blend_values(vis, 0.99), MotionValue{});
  vis.from = v1(1);
  vis.to = v1(2);
  EXPECT_EQ(blend_values(vis, 0.49), v1(1));
  EXPECT_EQ(blend_values(vis, 0.5), v1(2));

  const MotionValue red{{1, 0, 0, 1}, 0};
  const MotionValue ok{{0.5, 0.1, 0.1, 1}, 1};
  const auto mixed = linear(AnimatedProperty::Color, red, ok, 1);
  EXPECT_EQ(blend_values(mixed, 0).flag, 1);
}

TEST(Colour, InterpolationAndBytes) {
  const MotionColor red{1, 0, 0, 1, false}, blue{0, 0, 1, 1, false};
  const auto mid = lerp_color(red, blue, 0.5);
  EXPECT_FALSE(mid.oklab);
  EXPECT_DOUBLE_EQ(mid.c0, 0.5);
  EXPECT_DOUBLE_EQ(mid.c2, 0.5);
  const auto white = color_to_oklab({1, 1, 1, 1, false});
  EXPECT_NEAR(white.c0, 1, 1e-4);
  EXPECT_NEAR(white.c1, 0, 1e-4);
  EXPECT_NEAR(white.c2, 0, 1e-4);
  const MotionColor lab{0.6, 0.1, -0.05, 1, true};
  const auto half = lerp_color(MotionColor{}, lab, 0.5);
  EXPECT_TRUE(half.oklab);
  EXPECT_DOUBLE_EQ(half.c0, 0.3);
  EXPECT_DOUBLE_EQ(half.alpha, 0.5);
  const auto over = lerp_color(red, blue, 1.5);
  EXPECT_EQ(over.c0, 0);
  EXPECT_EQ(over.c2, 1);
  EXPECT_EQ(color_to_rgba8({0.25, 0, 0, 0.5, false}), 128u | (128u << 24));
  EXPECT_EQ(color_to_rgba8({0.25, 0, 0, 0, false}), 0u);
  EXPECT_EQ(color_to_rgba8(white), 0xFFFFFFFFu);
  // Far outside the gamut: clipped channel by channel.
  const auto clipped = color_to_rgba8({1, 0.5, 0.5, 1, true});
  EXPECT_EQ(clipped & 0xFF, 255u);
  EXPECT_EQ((clipped >> 24) & 0xFF, 255u);
}

}  // namespace
}  // namespace motion
