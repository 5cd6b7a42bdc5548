#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kernel/chrome/path_geometry.h"
#include "kernel/chrome/svg_text.h"

namespace kernel::chrome {
namespace {

using C = PathCommand;

PathCommand move(float x, float y) {
  return {C::MoveTo, {x, y}, {}, {}};
}
PathCommand line(float x, float y) {
  return {C::LineTo, {x, y}, {}, {}};
}
PathCommand cubic(PathPoint a, PathPoint b, PathPoint c) {
  return {C::CubicTo, a, b, c};
}
PathCommand close() {
  return {C::Close, {}, {}, {}};
}

TEST(PathGeometry, LengthsAndBounds) {
  Path l{move(0, 0), line(3, 4)};
  EXPECT_EQ(path_length(l), 5.0);
  EXPECT_EQ(path_bounds(l), (PathRect{0, 0, 3, 4}));
  l.push_back(close());
  EXPECT_EQ(path_length(l), 10.0);
  Path arch{move(0, 0), cubic({0, 10}, {10, 10}, {10, 0})};
  EXPECT_FLOAT_EQ(path_bounds(arch)->height, 7.5f);
  Path only_close{close()};
  EXPECT_FALSE(path_bounds(only_close));
  EXPECT_EQ(path_length(only_close), 0.0);
  EXPECT_EQ(path_length({}), 0.0);
}

TEST(PathGeometry, NonFiniteCoordinatesStopTheLengthAtOnce) {
  float inf = std::numeric_limits<float>::infinity();
  float nan = std::numeric_limits<float>::quiet_NaN();
  for (PathPoint bad : {PathPoint{inf, 0}, PathPoint{0, nan}}) {
    std::uint64_t before = cubic_length_pieces();
    Path p{move(0, 0), cubic({1, 1}, bad, {3, 3}), line(5, 5)};
    EXPECT_TRUE(std::isnan(path_length(p)));
    EXPECT_EQ(cubic_length_pieces(), before);  // nothing subdivided
    // A direct call measures one piece and stops.
    before = cubic_length_pieces();
    EXPECT_FALSE(std::isfinite(cubic_length({0, 0}, bad, {2, 2}, {3, 3}, 0)));
    EXPECT_EQ(cubic_length_pieces() - before, 1u);
  }
  EXPECT_FALSE(path_bounds(Path{move(0, 0), line(inf, 1)}));
}

TEST(PathGeometry, TransformsAndMatrices) {
  Path p{move(1, 2), line(3, 4)};
  Transform2D shift{1, 0, 0, 1, 10, 0};
  EXPECT_EQ(transform_path(p, shift), (Path{move(11, 2), line(13, 4)}));
  Transform2D broken{1, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0};
  EXPECT_TRUE(transform_path(p, broken).empty());
  Transform2D huge{3e38f, 0, 0, 1, 0, 0};
  EXPECT_TRUE(transform_path(Path{move(10, 0)}, huge).empty());

  using T = style::TransformItem;
  EXPECT_EQ(svg_transform_matrix(T{T::Rotate, 90, 10, 10}), (Transform2D{0, 1, -1, 0, 20, 0}));
  EXPECT_EQ(svg_transform_matrix(T{T::Rotate, 450, 10, 10}), (Transform2D{0, 1, -1, 0, 20, 0}));
  Transform2D r390 = svg_transform_matrix(T{T::Rotate, 390, 10, 10});
  EXPECT_FLOAT_EQ(r390.a, static_cast<float>(std::cos(390 * 0.017453292519943295)));
  Transform2D r30 = svg_transform_matrix(T{T::Rotate, 30});
  EXPECT_EQ(r30.a, static_cast<float>(std::cos(30 * 0.017453292519943295)));
  EXPECT_EQ(svg_transform_matrix(T{T::Translate, 3, 4}), (Transform2D{1, 0, 0, 1, 3, 4}));
}

TEST(IconReferences, ParseAndWrite) {
  const std::string text = "icon|command|0 0 24 24|M4 4h16v16H4Z|icons/command.svg";
  auto r = parse_icon_reference(text);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->symbol, "command");
  EXPECT_EQ(r->view_box, "0 0 24 24");
  EXPECT_EQ(r->path, "M4 4h16v16H4Z");
  EXPECT_EQ(r->asset, "icons/command.svg");
  EXPECT_FALSE(r->even_odd);
  std::string back;
  write_icon_reference(back, *r);
  EXPECT_EQ(back, text);

  auto odd = parse_icon_reference("icon|s|v|evenodd:M0 0h1|a");
  ASSERT_TRUE(odd);
  EXPECT_TRUE(odd->even_odd);
  EXPECT_EQ(odd->path, "M0 0h1");
  for (const char* bad : {"icon|s|v|evenodd:|a", "icon|s|v|evenodd:   |a", "icon|s|v|nonzero:M0 0|a",
                          "icon|s|v|evenodd:M0:0|a", "icon|s|v", "icon", "sym|a|b|c|d"})
    EXPECT_FALSE(parse_icon_reference(bad)) << bad;
  auto empties = parse_icon_reference("icon|||||");
  ASSERT_TRUE(empties);
  EXPECT_EQ(empties->symbol, "");
  EXPECT_EQ(empties->path, "");
  EXPECT_EQ(empties->asset, "|");
  EXPECT_EQ(parse_icon_reference("icon|a|b|c|d|e|f")->asset, "d|e|f");
}

}  // namespace
}  // namespace kernel::chrome
