#include "motion/path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "motion/velocity.h"

namespace motion {
namespace {

using S = PathSegment;

TEST(PathData, ImplicitCommandsAndRelative) {
  auto p = parse_path_data("M 10 20 30 40");
  EXPECT_TRUE(p.complete);
  ASSERT_EQ(p.segments.size(), 2u);
  EXPECT_EQ(p.segments[0], (S{S::MoveTo, {10, 20}}));
  EXPECT_EQ(p.segments[1], (S{S::LineTo, {30, 40}}));
  p = parse_path_data("m 1 1 2 2");
  ASSERT_EQ(p.segments.size(), 2u);
  EXPECT_EQ(p.segments[1], (S{S::LineTo, {3, 3}}));
  EXPECT_EQ(p.commands[1].letter, 'L');
}

TEST(PathData, ErrorsKeepWhatWasRead) {
  auto p = parse_path_data("L 1 1");
  EXPECT_FALSE(p.complete);
  EXPECT_TRUE(p.segments.empty());
  p = parse_path_data("M0 0 Z 1 2");
  EXPECT_FALSE(p.complete);
  EXPECT_EQ(p.segments.size(), 2u);
  p = parse_path_data("M0,0 L1,1,");
  EXPECT_FALSE(p.complete);
  EXPECT_EQ(p.commands.size(), 2u);
  p = parse_path_data("M1 2e");
  EXPECT_FALSE(p.complete);
  EXPECT_EQ(p.commands.size(), 1u);
  p = parse_path_data("   ");
  EXPECT_TRUE(p.complete);
  EXPECT_TRUE(p.commands.empty());
  EXPECT_FALSE(parse_path_data("M 1e39 0").complete);
  EXPECT_TRUE(parse_path_data("M 0 0 L 1 1\xC2\xA0").complete);
  EXPECT_FALSE(path_if_complete("M0 0 X"));
  EXPECT_TRUE(path_if_complete("M0 0 L1 1"));
}

TEST(PathData, Arcs) {
  auto p = parse_path_data("M0 0 A5 5 0 1110 10");
  ASSERT_TRUE(p.complete);
  EXPECT_EQ(p.commands[1].args[3], 1);
  EXPECT_EQ(p.commands[1].args[4], 1);
  EXPECT_EQ(p.commands[1].args[5], 10);
  EXPECT_EQ(p.commands[1].args[6], 10);
  p = parse_path_data("M0 0 A0 5 0 0 1 10 10");
  ASSERT_EQ(p.segments.size(), 2u);
  EXPECT_EQ(p.segments[1].kind, S::LineTo);
  p = parse_path_data("M0 0 A10 10 0 0 1 10 10");
  ASSERT_EQ(p.segments.size(), 2u);
  EXPECT_EQ(p.segments[1].kind, S::CubicTo);
  EXPECT_EQ(p.segments[1].v[4], 10);
  EXPECT_EQ(p.segments[1].v[5], 10);
  // The sweep flag picks the centre (0, 10): the quarter circle leaves the
  // start horizontally, with handles of length 4/3 tan(pi/8) * 10.
  const float k = static_cast<float>(4.0 / 3 * std::tan(3.141592653589793 / 8) * 10);
  EXPECT_NEAR(p.segments[1].v[0], k, 1e-4);
  EXPECT_NEAR(p.segments[1].v[1], 0, 1e-4);
  EXPECT_NEAR(p.segments[1].v[2], 10, 1e-4);
  EXPECT_NEAR(p.segments[1].v[3], 10 - k, 1e-4);
  p = parse_path_data("M0 0 A10 10 0 0 1 20 0");
  EXPECT_EQ(p.segments.size(), 3u);  // a half circle: two cubics
}

TEST(PathData, CurvesAndSubpaths) {
  auto p = parse_path_data("M0 0 Q 3 3 6 0 T 12 0");
  ASSERT_TRUE(p.complete);
  ASSERT_EQ(p.segments.size(), 3u);
  EXPECT_NEAR(p.segments[1].v[0], 2, 1e-6);
  EXPECT_NEAR(p.segments[1].v[1], 2, 1e-6);
  EXPECT_NEAR(p.segments[2].v[1], -2, 1e-6);  // reflected control (9, -3)
  p = parse_path_data("M5 5 L6 6 Z L 7 7");
  ASSERT_EQ(p.segments.size(), 5u);
  EXPECT_EQ(p.segments[3], (S{S::MoveTo, {5, 5}}));
  p = parse_path_data("M0 0 C1 1 2 2 3 3 S 5 5 6 6");
  EXPECT_EQ(p.segments[2].v[0], 4);  // 2*3 - 2
}

TEST(PathData, InterpolateAndWrite) {
  const auto a = parse_path_data("M0 0 L10 0").commands;
  const auto b = parse_path_data("M0 0 L20 0").commands;
  EXPECT_EQ(write_path_commands(lerp_path_commands(a, b, 0.5)), "M0 0L15 0");
  EXPECT_EQ(write_path_commands(parse_path_data("M0 0 L10 5 Z").commands), "M0 0L10 5Z");
  EXPECT_EQ(write_path_commands(parse_path_data("M0 0 A5 5 0 0 1 10 0").commands), "M0 0A5 5 0 0 1 10 0");
  EXPECT_EQ(write_path_commands(parse_path_data("M-0 0.5").commands), "M0 0.5");
  const auto f0 = parse_path_data("M0 0 A5 5 0 0 1 10 0").commands;
  const auto f1 = parse_path_data("M0 0 A5 5 0 1 0 10 0").commands;
  const auto mid = lerp_path_commands(f0, f1, 0.5);
  EXPECT_EQ(mid[1].args[3], 1);
  EXPECT_EQ(mid[1].args[4], 1);
  EXPECT_EQ(lerp_path_commands(f0, f1, 0)[1].args[3], 0);
}

TEST(VelocityTracker, SlopeAndWindow) {
  VelocityTracker tr;
  push_velocity_sample(tr, MotionValue{{0, 0, 0, 0}, 0}, 1.0);
  push_velocity_sample(tr, MotionValue{{5, 0, 0, 0}, 0}, 1.05);
  EXPECT_NEAR(estimate_velocity(tr.samples, 1.05).ch[0], 100, 1e-9);
  EXPECT_EQ(estimate_velocity(tr.samples, 2.0), MotionValue{});
  push_velocity_sample(tr, MotionValue{{9, 0, 0, 0}, 0}, 1.05);  // same time: replaces
  EXPECT_EQ(tr.samples.size(), 2u);
  EXPECT_EQ(tr.samples.back().value.ch[0], 9);
  push_velocity_sample(tr, MotionValue{{1, 0, 0, 0}, 0}, 0.5);  // older: ignored
  EXPECT_EQ(tr.samples.size(), 2u);
  for (int i = 0; i < 20; ++i) push_velocity_sample(tr, MotionValue{{double(i), 0, 0, 0}, 0}, 2.0 + i * 0.01);
  EXPECT_EQ(tr.samples.size(), 16u);
  EXPECT_EQ(tr.samples.front().time, 2.04);
  VelocityTracker same;
  push_velocity_sample(same, MotionValue{{1, 0, 0, 0}, 0}, 1);
  EXPECT_EQ(estimate_velocity({{1, MotionValue{{1, 0, 0, 0}, 0}}, {1, MotionValue{{2, 0, 0, 0}, 0}}}, 1), MotionValue{});
}

}  // namespace
}  // namespace motion
