#include <gtest/gtest.h>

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
