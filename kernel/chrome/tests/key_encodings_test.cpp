#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "kernel/chrome/key_encodings.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

namespace prop = kernel::style::prop;

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

TEST(KeyEncodings, Colours) {
  std::string buf;
  write_color_bin(buf, style::Color::from_rgba(0x112233FF));
  EXPECT_EQ(buf, bytes({0, 0xFF, 0x33, 0x22, 0x11}));
  buf.clear();
  write_optional_color_bin(buf, std::nullopt);
  EXPECT_EQ(buf, bytes({0}));
  buf.clear();
  write_optional_color_bin(buf, style::Color::role(7));
  EXPECT_EQ(buf, bytes({1, 2, 7}));
  // A stale named-colour handle is transparent.
  buf.clear();
  style::Color stale;
  stale.kind = style::ColorKind::Named;
  stale.index = 1023;
  write_color_bin(buf, stale);
  EXPECT_EQ(buf, bytes({0, 0, 0, 0, 0}));
  buf.clear();
  write_color_bin(buf, style::Color::light_dark(0x01020304, 0x05060708));
  EXPECT_EQ(buf, bytes({1, 4, 3, 2, 1, 8, 7, 6, 5}));
  buf.clear();
  style::Color linear = style::Color::linear_rgb(1, 0, -1, 1);
  write_color_bin(buf, linear);
  EXPECT_EQ(buf, bytes({5, 0x00, 0x08, 0, 0, 0x00, 0xF8, 255}));
}

TEST(KeyEncodings, NumbersAndLineHeights) {
  std::string buf;
  write_z_index_bin(buf, 0, 99);
  EXPECT_EQ(buf, bytes({0}));
  buf.clear();
  write_z_index_bin(buf, 1, 3);
  EXPECT_EQ(buf, bytes({1, 3, 0, 0, 0}));
  buf.clear();
  write_f32_pair_bin(buf, 1.0f, -2.0f);
  EXPECT_EQ(buf, bytes({0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}));
  buf.clear();
  write_line_height_bin(buf, {});
  EXPECT_EQ(buf, bytes({0}));
  buf.clear();
  write_line_height_bin(buf, style::LineHeight{style::LineHeight::Multiplier, 0, 1.0});
  EXPECT_EQ(buf, bytes({1, 0, 0, 0x80, 0x3F}));
  buf.clear();
  write_line_height_bin(buf, style::LineHeight{style::LineHeight::Px, 2.0f, 0});
  EXPECT_EQ(buf, bytes({2, 0, 0, 0, 0x40}));
}

TEST(KeyEncodings, EasingsAndTransitions) {
  std::string buf;
  write_easing_bin(buf, motion::Easing::step_easing(4, motion::StepPosition::JumpEnd));
  EXPECT_EQ(buf, bytes({6, 4, 0, 1}));
  buf.clear();
  write_easing_bin(buf, motion::Easing::named(motion::EasingKind::EaseInOut));
  EXPECT_EQ(buf, bytes({4}));
  buf.clear();
  write_easing_bin(buf, motion::Spring{100, 10, 1});
  ASSERT_EQ(buf.size(), 13u);
  EXPECT_EQ(buf[0], 7);
  buf.clear();
  write_easing_bin(buf, motion::Easing::linear_stops({{0, 0}, {1, 1}}));
  EXPECT_EQ(buf.size(), 2u + 16u);
  EXPECT_EQ(buf.substr(0, 2), bytes({8, 2}));

  motion::TransitionList list(2);
  list[0].property = 3;  // opacity in the motion table
  list[0].duration = 0.5;
  list[0].timing = motion::Easing::named(motion::EasingKind::Linear);
  list[1].property = motion::kAllProperties;
  buf.clear();
  write_transitions_bin(buf, list);
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(buf[1], 4);
  EXPECT_EQ(buf.substr(2, 8), bytes({0, 0, 0, 0x3F, 0, 0, 0, 0}));
  EXPECT_EQ(buf[10], 0);  // linear
  EXPECT_EQ(buf[11], 0);  // all
  EXPECT_EQ(transition_key_code(motion::kBorderColors), 36);
  buf.clear();
  write_transitions_bin(buf, {});
  EXPECT_EQ(buf, bytes({0}));
}

TEST(KeyEncodings, GridProperties) {
  style::ComputedStyle none;
  std::string buf;
  write_grid_property_bin(buf, none, prop::grid_column);
  EXPECT_EQ(buf, bytes({4, 0, 0, 0, 'a', 'u', 't', 'o'}));
  buf.clear();
  write_grid_property_bin(buf, none, prop::grid_auto_flow);
  EXPECT_EQ(buf.size(), 1u);
  buf.clear();
  write_grid_property_bin(buf, none, prop::grid_template_rows);
  EXPECT_EQ(buf, bytes({4, 0, 0, 0, 'n', 'o', 'n', 'e'}));
}

}  // namespace
}  // namespace kernel::chrome

namespace kernel::chrome {
namespace {

std::string f(float v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
std::string b(std::initializer_list<int> x) {
  std::string s;
  for (int v : x) s.push_back(static_cast<char>(v));
  return s;
}

// The bytes of one animation named "a" with default timing, up to its
// keyframe count.
std::string head(std::size_t frames) {
  return b({1, 1, 0, 0, 0, 'a'}) + f(0) + f(0) + b({1}) + f(1) + b({0, 0, 0, static_cast<int>(frames)});
}

motion::AnimationList one(motion::Keyframe k) {
  motion::AnimationSpec a;
  a.name = "a";
  auto frames = std::make_shared<motion::KeyframeList>();
  frames->frames.push_back(std::move(k));
  a.keyframes = frames;
  return {a};
}

TEST(KeyEncodings, AnimationLists) {
  std::string buf;
  write_animations_bin(buf, {});
  EXPECT_EQ(buf, b({0}));

  motion::Keyframe opacity;
  opacity.offset = 1;
  opacity.values.push_back({motion::AnimatedProperty::Opacity, motion::MotionValue{{0.5, 9, 9, 9}}});
  buf.clear();
  write_animations_bin(buf, one(opacity));
  EXPECT_EQ(buf, head(1) + f(1) + b({0, 1, 3}) + f(0.5f));

  motion::Keyframe colour;
  colour.easing = motion::Easing::named(motion::EasingKind::EaseInOut);
  colour.values.push_back({motion::AnimatedProperty::BackgroundColor, motion::MotionValue{{1, 0, 0, 1}}});
  buf.clear();
  write_animations_bin(buf, one(colour));
  EXPECT_EQ(buf, head(1) + f(0) + b({1, 4, 1, 8}) + f(1) + f(0) + f(0) + f(1) + b({0}));
  colour.alternate_values.push_back({motion::AnimatedProperty::BackgroundColor, motion::MotionValue{{2, 0, 0, 1}}});
  buf.clear();
  write_animations_bin(buf, one(colour));
  EXPECT_EQ(buf, head(1) + f(0) + b({1, 4, 1, 8}) + f(1) + f(0) + f(0) + f(1) + b({1}) + f(2) + f(0) + f(0) + f(1));
}

TEST(KeyEncodings, AnimatedTransformsAndClips) {
  motion::Keyframe k;
  motion::TransformFn rotate;
  rotate.kind = motion::TransformKind::Rotate;
  rotate.v[0] = 30;
  k.shapes.push_back({motion::AnimatedProperty::Transform, motion::TransformList{rotate}});
  motion::ClipValue path;
  path.kind = motion::ClipKind::Path;
  motion::PathCommand m, l, z;
  l.letter = 'L';
  l.args[0] = 10;
  z.letter = 'Z';
  path.path = {m, l, z};
  k.shapes.push_back({motion::AnimatedProperty::ClipPath, path});
  k.values.push_back({motion::AnimatedProperty::Scale, motion::MotionValue{{2, 3, 0, 0}}});
  std::string buf;
  write_animations_bin(buf, one(k));
  std::string want = head(1) + f(0) + b({0, 3, 1}) + f(2) + f(3) + b({32, 1, 3}) + f(30) + b({31, 1, 0, 3, 0}) +
                     b({'M'}) + f(0) + f(0) + b({'L'}) + f(10) + f(0) + b({'Z'});
  EXPECT_EQ(buf, want);

  motion::Keyframe arc;
  motion::ClipValue arc_path;
  arc_path.kind = motion::ClipKind::Path;
  motion::PathCommand a;
  a.letter = 'A';
  a.args = {5, 6, 7, 0, std::nan(""), 8, 9};
  arc_path.path = {m, a};
  arc.shapes.push_back({motion::AnimatedProperty::ClipPath, arc_path});
  buf.clear();
  write_animations_bin(buf, one(arc));
  EXPECT_EQ(buf, head(1) + f(0) + b({0, 1, 31, 1, 0, 2, 0}) + b({'M'}) + f(0) + f(0) + b({'A'}) + f(5) + f(6) +
                     f(7) + b({0, 1}) + f(8) + f(9));

  motion::Keyframe circle;
  motion::ClipValue c;
  c.kind = motion::ClipKind::Circle;
  c.rx = {1, {}};
  circle.shapes.push_back({motion::AnimatedProperty::ClipPath, c});
  buf.clear();
  write_animations_bin(buf, one(circle));
  EXPECT_EQ(buf, head(1) + f(0) + b({0, 1, 31, 4}) + f(0) + f(0) + f(0) + f(0) + b({0}));
  c.rx = {0, {3, 4}};
  circle.shapes[0].second = c;
  buf.clear();
  write_animations_bin(buf, one(circle));
  EXPECT_EQ(buf, head(1) + f(0) + b({0, 1, 31, 4}) + f(0) + f(0) + f(0) + f(0) + b({2}) + f(3) + f(4));
}

}  // namespace
}  // namespace kernel::chrome
