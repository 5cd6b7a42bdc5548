#include "kernel/svg/transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kernel::svg {
namespace {

TEST(ViewBoxTransform, MapsTheViewBoxUnderPreserveAspectRatio) {
  const ViewBox box{0, 0, 100, 50};
  struct Case {
    std::string_view preserve;
    Transform2D expected;
  };
  const Case cases[] = {
      {"", {2, 0, 0, 2, 0, 50}},
      {"xMinYMax slice", {4, 0, 0, 4, 0, 0}},
      {"none", {2, 0, 0, 4, 0, 0}},
      {"none slice", {2, 0, 0, 4, 0, 0}},
      {" xMaxYMax\u00A0meet ", {2, 0, 0, 2, 0, 100}},
      {"xMinYMin", {2, 0, 0, 2, 0, 0}},
      // Not a valid value: the default xMidYMid meet.
      {"xMinYMin stretch", {2, 0, 0, 2, 0, 50}},
      {"meet", {2, 0, 0, 2, 0, 50}},
      {"xminymin", {2, 0, 0, 2, 0, 50}},
      {"xMinYMin meet slice", {2, 0, 0, 2, 0, 50}},
  };
  for (const Case& c : cases) {
    const auto m = view_box_transform(box, c.preserve, 200, 200);
    ASSERT_TRUE(m.has_value()) << c.preserve;
    EXPECT_EQ(*m, c.expected) << c.preserve;
  }
  EXPECT_EQ(view_box_transform(std::nullopt, "none", 10, 10), Transform2D{});
  EXPECT_EQ(view_box_transform(ViewBox{10, 20, 5, 5}, "xMinYMin", 10, 20), (Transform2D{2, 0, 0, 2, -20, -40}));
  EXPECT_FALSE(view_box_transform(ViewBox{0, 0, 10, -1}, "", 10, 10).has_value());
  EXPECT_FALSE(view_box_transform(ViewBox{0, 0, 0, 10}, "", 10, 10).has_value());
}

TEST(ElementTransform, ComposesAboutTheOrigin) {
  ElementTransform t;
  t.rotate = -90;  // reduces to 270: exact
  EXPECT_EQ(compose_element_transform(t), (Transform2D{0, -1, 1, 0, 0, 0}));

  t.rotate = 90;
  t.origin_x = 20;
  t.origin_y = 20;
  // A quarter turn about (20, 20): (x, y) → (40 − y, x).
  EXPECT_EQ(compose_element_transform(t), (Transform2D{0, 1, -1, 0, 40, 0}));

  ElementTransform s;
  s.translate_x = 30;
  s.scale_x = 2;
  s.scale_y = 3;
  s.matrix = {1, 0, 0, 1, 1, 1};
  // Translate after scaling the already translated point.
  EXPECT_EQ(compose_element_transform(s), (Transform2D{2, 0, 0, 3, 32, 3}));
}

TEST(ElementTransform, ResolvesAgainstTheReferenceBox) {
  const ReferenceGeometry geometry{300, 200, ViewBox{10, 10, 20, 20}, true, 4};
  TransformInputs none;
  EXPECT_FALSE(element_transform(none, geometry).present);
  TransformInputs animated;
  animated.declares_animation = true;
  const ElementTransform a = element_transform(animated, geometry);
  EXPECT_TRUE(a.present);
  EXPECT_EQ(compose_element_transform(a), Transform2D{});

  TransformInputs rotated;
  rotated.rotate = 90;  // about the user-space origin when no origin is declared
  EXPECT_EQ(compose_element_transform(element_transform(rotated, geometry)), (Transform2D{0, 1, -1, 0, 0, 0}));

  TransformInputs centred = rotated;
  centred.transform_box = 1;  // fill-box
  centred.origin = std::pair{TransformInputs::OriginValue{0, 50}, TransformInputs::OriginValue{0, 50}};
  const ElementTransform c = element_transform(centred, geometry);
  EXPECT_EQ(c.origin_x, 20);
  EXPECT_EQ(c.origin_y, 20);
  centred.transform_box = 2;  // stroke-box grows by half the stroke width
  EXPECT_EQ(element_transform(centred, geometry).box_width, 24);

  TransformInputs moved;
  moved.translate_percent_x = 10;  // of the 300-wide viewport
  EXPECT_EQ(element_transform(moved, geometry).translate_x, 30);

  TransformInputs axis;
  axis.rotate = 30;
  axis.rotate_axis_z = -1;
  EXPECT_EQ(element_transform(axis, geometry).rotate, -30);

  // A motion with a NaN gives way to the style.
  TransformInputs motion;
  motion.translate_x = 5;
  motion.translate_motion = std::array<double, 4>{1, std::nan(""), 0, 0};
  EXPECT_EQ(element_transform(motion, geometry).translate_x, 5);
  motion.translate_motion = std::array<double, 4>{1, 2, 0, 0};
  EXPECT_EQ(element_transform(motion, geometry).translate_y, 2);
}

}  // namespace
}  // namespace kernel::svg
