#include "motion/timing.h"

#include <gtest/gtest.h>

#include <limits>

namespace motion {
namespace {

AnimationSpec spec(double duration, double delay, double count, FillMode fill,
                   AnimationDirection dir = AnimationDirection::Normal) {
  AnimationSpec s;
  s.name = "a";
  s.duration = duration;
  s.delay = delay;
  s.iteration_count = count;
  s.fill_mode = fill;
  s.direction = dir;
  return s;
}

TEST(AnimationTiming, Phases) {
  const auto neg = spec(1, -0.5, 1, FillMode::None);
  auto r = animation_timing(neg, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->progress, 0.5);
  EXPECT_FALSE(animation_timing(neg, 0.5));

  const auto zero = spec(0, 1, 1, FillMode::Both);
  r = animation_timing(zero, 0.5);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->progress, 0);
  EXPECT_TRUE(r->before_flag);
  r = animation_timing(zero, 1);
  EXPECT_EQ(r->progress, 1);

  const auto part = spec(1, 0, 1.5, FillMode::Forwards);
  EXPECT_EQ(animation_timing(part, 10)->progress, 0.5);

  const auto alt = spec(1, 0, std::numeric_limits<double>::infinity(), FillMode::None, AnimationDirection::Alternate);
  EXPECT_NEAR(animation_timing(alt, 1.25)->progress, 0.75, 1e-12);
  EXPECT_NEAR(animation_timing(alt, 2.25)->progress, 0.25, 1e-12);
  EXPECT_TRUE(animation_timing(alt, 1e9));

  const auto rev = spec(1, 0, 1, FillMode::Forwards, AnimationDirection::Reverse);
  r = animation_timing(rev, 5);
  EXPECT_EQ(r->progress, 0);
  EXPECT_TRUE(r->before_flag);
  EXPECT_FALSE(animation_timing(rev, std::numeric_limits<double>::quiet_NaN()));
}

TEST(AnimationListText, WritesBackWhatItReads) {
  EXPECT_EQ(animation_list_text({}), "none");
  AnimationSpec a;
  a.name = "fade";
  EXPECT_EQ(animation_list_text({a}), "0s ease 0s 1 normal none running fade");
  AnimationSpec b = a;
  b.iteration_count = std::numeric_limits<double>::infinity();
  b.name = "1st \"x\" \\";
  b.easing = Easing::step_easing(4, StepPosition::JumpEnd);
  EXPECT_EQ(animation_list_text({a, b}),
            "0s ease 0s 1 normal none running fade, 0s steps(4, jump-end) 0s infinite normal none running "
            "\"1st \\\"x\\\" \\\\\"");
  AnimationSpec c = a;
  c.name = "initial";
  c.iteration_count = 2.5;
  c.easing = Easing::linear_stops({{0, 0}, {1, 1}});
  EXPECT_EQ(animation_list_text({c}), "0s linear(0 0%, 1 100%) 0s 2.5 normal none running \"initial\"");
  // Round trip through the parser.
  AnimationSpec d;
  d.name = "spin";
  d.duration = 1.25;
  d.delay = -0.5;
  d.easing = Easing::cubic_bezier(0.1, 0.7, 1, 0.1);
  d.direction = AnimationDirection::AlternateReverse;
  d.fill_mode = FillMode::Both;
  d.paused = true;
  const auto text = animation_list_text({d});
  auto back = parse_animation_list(text);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(animation_list_text(*back), text);
}

}  // namespace
}  // namespace motion
