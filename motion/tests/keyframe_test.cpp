#include "motion/keyframe_sample.h"

#include <gtest/gtest.h>

#include <memory>

namespace motion {
namespace {

using P = AnimatedProperty;
MotionValue v1(double x) { return MotionValue{{x, 0, 0, 0}, 0}; }

Keyframe frame(double offset, std::vector<std::pair<P, MotionValue>> values) {
  Keyframe k;
  k.offset = offset;
  k.values = std::move(values);
  return k;
}

AnimationSpec animation(KeyframeList list, Easing easing = Easing{}) {
  AnimationSpec a;
  a.name = "a";
  a.duration = 1;
  a.easing = std::move(easing);
  a.keyframes = std::make_shared<const KeyframeList>(std::move(list));
  return a;
}

TEST(KeyframeSampling, ImplicitEndsAndMerging) {
  KeyframeList l{{frame(0.5, {{P::Opacity, v1(0)}})}};
  const auto k = property_keyframes(l, P::Opacity, v1(1), v1(1), false, Easing{});
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].value, v1(1));
  EXPECT_EQ(k[1].offset, 0.5);
  EXPECT_EQ(k[2].value, v1(1));
  const auto a = animation(l);
  EXPECT_DOUBLE_EQ(sample_keyframes(a, false, P::Opacity, v1(1), v1(1), false, 0.25).ch[0], 0.5);
  EXPECT_DOUBLE_EQ(sample_keyframes(a, false, P::Opacity, v1(1), v1(1), false, 0.5).ch[0], 0);

  KeyframeList twice{{frame(0.5, {{P::Opacity, v1(0.2)}}), frame(0.5, {{P::Opacity, v1(0.7)}})}};
  EXPECT_EQ(property_keyframes(twice, P::Opacity, v1(1), v1(1), false, Easing{}).size(), 3u);
  EXPECT_DOUBLE_EQ(sample_keyframes(animation(twice), false, P::Opacity, v1(1), v1(1), false, 0.5).ch[0], 0.7);

  KeyframeList ends{{frame(0, {{P::Opacity, v1(0)}}), frame(1, {{P::Opacity, v1(0.3)}}), frame(1, {{P::Opacity, v1(0.9)}})}};
  // Same offset and easing at 1: merged; progress 1 gives the last value.
  EXPECT_DOUBLE_EQ(sample_keyframes(animation(ends), false, P::Opacity, v1(1), v1(1), false, 1).ch[0], 0.9);
}

TEST(KeyframeSampling, RotationTakesTheBaseAxisAndAlternates) {
  KeyframeList l{{frame(1, {{P::Rotate, MotionValue{{90, 0, 0, 0}, 0}}})}};
  const MotionValue base{{0, 1, 0, 0}, 0};
  const auto k = property_keyframes(l, P::Rotate, base, base, false, Easing{});
  EXPECT_EQ(k[1].value.ch[1], 1);
  Keyframe dark = frame(1, {{P::Color, MotionValue{{1, 1, 1, 1}, 0}}});
  dark.alternate_values = {{P::Color, MotionValue{{0, 0, 0, 1}, 0}}};
  KeyframeList c{{dark}};
  EXPECT_EQ(sample_keyframes(animation(c), false, P::Color, {}, {}, true, 1).ch[0], 0);
  EXPECT_EQ(sample_keyframes(animation(c), false, P::Color, {}, {}, false, 1).ch[0], 1);
}

TEST(KeyframeSampling, ListsSwitchWhenNotInterpolable) {
  Keyframe t;
  t.offset = 1;
  t.shapes = {{P::Transform, *parse_transform_list("rotate(10deg) translate(1px)")}};
  const auto a = animation(KeyframeList{{t}});
  const TransformList underlying = *parse_transform_list("scale(0)");
  EXPECT_EQ(*sample_transform_keyframes(a, underlying, 0.4), underlying);
  EXPECT_EQ(sample_transform_keyframes(a, underlying, 0.6)->size(), 2u);
  EXPECT_FALSE(sample_clip_keyframes(a, ClipValue{}, 0.5));
  KeyframeList props{{frame(0, {{P::Opacity, v1(0)}}), t, frame(1, {{P::Opacity, v1(1)}})}};
  EXPECT_EQ(animated_property_set(props), (std::vector<P>{P::Opacity, P::Transform}));
  Keyframe c;
  c.offset = 0.5;
  c.shapes = {{P::ClipPath, *parse_clip_value("circle(20px)")}};
  const auto ca = animation(KeyframeList{{c}});
  const auto mid = sample_clip_keyframes(ca, *parse_clip_value("circle(10px)"), 0.25);
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->rx.length.px, 15);
  EXPECT_EQ(clip_keyframes(KeyframeList{}, ClipValue{}, Easing{}).size(), 2u);
}

TEST(KeyframeChecks, Rules) {
  KeyframeList many;
  for (int i = 0; i < 33; ++i) many.frames.push_back(frame(1, {}));
  EXPECT_EQ(check_keyframe_list(many)->error, MotionValueError::TooManyKeyframes);
  many.frames.pop_back();
  EXPECT_FALSE(check_keyframe_list(many));
  KeyframeList order{{frame(0, {}), frame(0.6, {}), frame(0.4, {})}};
  EXPECT_EQ(check_keyframe_list(order)->error, MotionValueError::Unordered);
  EXPECT_EQ(check_keyframe_list(KeyframeList{{frame(1.5, {})}})->error, MotionValueError::OffsetOutOfRange);
  EXPECT_EQ(check_keyframe_list(KeyframeList{{frame(0, {{P::BoxShadow, v1(1)}})}})->error, MotionValueError::HalfShadow);
  const MotionValue wght{{400, 0x7767, 0x6874, 0}, 0}, wdth{{100, 0x7764, 0x7468, 0}, 0};
  EXPECT_FALSE(check_keyframe_list(KeyframeList{{frame(0, {{P::FontVariationSettings, wght}, {P::FontVariationSettings, wdth}})}}));
  EXPECT_EQ(check_keyframe_list(KeyframeList{{frame(0, {{P::FontVariationSettings, wght}, {P::FontVariationSettings, wght}})}})->error,
            MotionValueError::Repeated);
  EXPECT_EQ(check_keyframe_list(KeyframeList{{frame(0, {{P::FontVariationSettings, wght}}), frame(1, {{P::FontVariationSettings, wdth}})}})->error,
            MotionValueError::AxesDiffer);
  EXPECT_FALSE(check_keyframe_list(KeyframeList{{frame(0, {{P::Visibility, v1(2)}})}}));
  EXPECT_EQ(check_keyframe_list(KeyframeList{{frame(0, {{P::Visibility, v1(0.5)}})}})->error, MotionValueError::InvalidVisibility);
  Keyframe alt = frame(0, {{P::Opacity, v1(1)}});
  alt.alternate_values = {{P::Opacity, v1(0)}};
  EXPECT_EQ(check_keyframe_list(KeyframeList{{alt}})->error, MotionValueError::DarkWithoutLight);
  std::vector<std::pair<P, MotionValue>> values;
  for (int i = 0; i < 39; ++i) values.push_back({P::FontVariationSettings, MotionValue{{1, double(i), 0, 0}, 0}});
  EXPECT_FALSE(check_keyframe_list(KeyframeList{{frame(0, values)}}));
  values.push_back({P::FontVariationSettings, MotionValue{{1, 99, 0, 0}, 0}});
  EXPECT_EQ(check_keyframe_list(KeyframeList{{frame(0, values)}})->error, MotionValueError::TooManyValues);
  EXPECT_EQ(check_keyframe_list(KeyframeList{{frame(0, {{P::Opacity, MotionValue{{1, 2, 0, 0}, 0}}})}})->error,
            MotionValueError::ValueShape);
}

TEST(AnimationListChecks, ExitAnimationsMustEnd) {
  AnimationSpec a;
  a.name = "a";
  a.duration = 1;
  a.iteration_count = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(check_animation_list({a}));
  EXPECT_EQ(check_exit_animations({a})->error, MotionValueError::Endless);
  a.duration = 0;
  EXPECT_FALSE(check_exit_animations({a}));
  a.paused = true;
  EXPECT_EQ(check_exit_animations({a})->error, MotionValueError::Endless);
  EXPECT_EQ(check_animation_list(AnimationList(9))->error, MotionValueError::TooMany);
  KeyframeList l{{frame(0, {{P::Opacity, v1(1)}})}};
  EXPECT_TRUE(keyframe_lists_equal(l, l));
  KeyframeList m{{frame(0, {{P::Opacity, v1(0.5)}})}};
  EXPECT_FALSE(keyframe_lists_equal(l, m));
}

}  // namespace
}  // namespace motion
