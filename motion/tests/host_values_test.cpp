#include "motion/host_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "motion/keyframes_text.h"

namespace motion {
namespace {

TEST(HostValues, Texts) {
  EXPECT_EQ(easing_css_text(Easing::cubic_bezier(0.25, 0.1, 0.25, 1)), "cubic-bezier(0.25,0.1,0.25,1)");
  EXPECT_EQ(easing_css_text(Easing::step_easing(4, StepPosition::JumpEnd)), "steps(4,jump-end)");
  EXPECT_EQ(easing_css_text(Easing::linear_stops({{0, 0}, {0.5, 0.8}, {1, 1}})), "linear(0 0%,0.8 50%,1 100%)");
  EXPECT_EQ(shape_radius_text(ClipRadius{0, {10, 0}}), "10px");
  EXPECT_EQ(shape_radius_text(ClipRadius{0, {0, 50}}), "50%");
  EXPECT_EQ(shape_radius_text(ClipRadius{0, {10, 50}}), "calc(10px + 50%)");
  EXPECT_EQ(shape_radius_text(ClipRadius{0, {0, 0}}), "0px");
  EXPECT_EQ(shape_radius_text(ClipRadius{1, {}}), "closest-side");
  EXPECT_EQ(length_list_text({{1.5, 0}, {0, 25}}), "1.5px 25%");
}

TEST(HostValues, ListChecks) {
  TransitionList t(1);
  t[0].timing = Spring{100, 10, 1};
  t[0].delay = -0.1;
  EXPECT_TRUE(transition_list_is_finite(t));
  EXPECT_EQ(check_transition_list(t)->kind, TransitionValueError::Kind::SpringNegativeDelay);
  t[0].timing = Easing{};
  EXPECT_FALSE(check_transition_list(t));
  t[0].duration = NAN;
  EXPECT_FALSE(transition_list_is_finite(t));
  EXPECT_EQ(check_transition_list(TransitionList(9))->kind, TransitionValueError::Kind::TooMany);
  AnimationSpec a;
  a.name = "a";
  a.keyframes = std::make_shared<const KeyframeList>(*parse_keyframes("from { opacity: 0; translate: 1px } to { opacity: 1 }"));
  EXPECT_EQ(animated_properties_of({a}), (std::vector<AnimatedProperty>{AnimatedProperty::Translate, AnimatedProperty::Opacity}));
  EXPECT_TRUE(animation_list_is_finite({a}));
  a.delay = INFINITY;
  EXPECT_FALSE(animation_list_is_finite({a}));
}

TEST(HostValues, GeometryAndColour) {
  EXPECT_TRUE(rotations_share_axis(MotionValue{{10, 0, 0, 1}, 0}, MotionValue{{20, 0, 0, 0}, 0}));
  EXPECT_FALSE(rotations_share_axis(MotionValue{{10, 1, 0, 0}, 0}, MotionValue{{20, 0, 1, 0}, 0}));
  EXPECT_TRUE(rotations_share_axis(MotionValue{{0, 1, 0, 0}, 0}, MotionValue{{20, 0, 1, 0}, 0}));
  const auto white = color_to_linear_rgb(MotionValue{{0.5, 0.5, 0.5, 0.5}, 0});
  EXPECT_DOUBLE_EQ(white[0], 1);
  EXPECT_DOUBLE_EQ(white[3], 0.5);
  const auto lab = color_to_linear_rgb(MotionValue{{1, 0, 0, 1}, 1});
  EXPECT_NEAR(lab[1], 1, 1e-4);
  EXPECT_EQ(color_to_linear_rgb(MotionValue{{1, 1, 1, 0}, 0})[0], 0);
  EXPECT_TRUE(transform_list_is_degenerate(*parse_transform_list("scale(0)")));
  EXPECT_TRUE(transform_list_is_degenerate(*parse_transform_list("skew(45deg, 45deg)")));
  EXPECT_FALSE(transform_list_is_degenerate(*parse_transform_list("rotate(30deg) scale(2)")));
}

TEST(HostValues, PoseAndPressBlends) {
  AnimationSpec a;
  a.name = "slide";
  a.duration = 1;
  a.easing = Easing{};
  a.keyframes = std::make_shared<const KeyframeList>(*parse_keyframes("from { translate: 0 0; opacity: 0 } to { translate: 100px 50%; opacity: 1 }"));
  const auto pose = animation_pose({a}, 0.5, 200, 40);
  EXPECT_DOUBLE_EQ(pose.translate_x, 50);
  EXPECT_DOUBLE_EQ(pose.translate_y, 0.25 * 40 * 0 + 40 * 25.0 / 100);
  EXPECT_DOUBLE_EQ(pose.opacity, 0.5);
  const auto none = animation_pose({}, 0.5, 1, 1);
  EXPECT_EQ(none.scale_x, 1);
  EXPECT_EQ(none.opacity, 1);

  PressBlend b;
  b.motion.property = AnimatedProperty::Opacity;
  b.motion.from = MotionValue{{0, 0, 0, 0}, 0};
  b.motion.to = MotionValue{{1, 0, 0, 0}, 0};
  b.motion.timing = EasedTiming{Easing{}, 0.2};
  b.has_clock = true;
  b.duration = 0.2;
  b.end = 1200;
  b.origin = 1000;
  b.active_start = 1000;
  const auto half = sample_press_blend(b, 1100);
  EXPECT_NEAR(half.progress, 0.5, 1e-12);
  EXPECT_NEAR(half.value.ch[0], 0.5, 1e-12);
  EXPECT_TRUE(sample_press_blend(b, 1300).finished);
  EXPECT_EQ(sample_press_blend(b, 900).progress, 0);
  b.motion.timing = EasedTiming{Easing::step_easing(4, StepPosition::JumpEnd), 0.2};
  EXPECT_EQ(sample_press_blend(b, 1100).progress, 0.5);  // exactly at a step: it has passed
}

}  // namespace
}  // namespace motion
