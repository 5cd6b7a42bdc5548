#include "front/core/clip_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "front/core/tests/test_support.h"

namespace front::core {
namespace {

using Kind = ClipPath::Step::Kind;

std::optional<ClipPath> clip(std::string_view json, double w = 100, double h = 100) {
  return clip_geometry::path(test::value_of(json), w, h);
}

TEST(ClipGeometry, Shapes) {
  auto tri = clip(R"({"shape":"polygon","values":[0,0,0,0, 100,0,0,0, 0,0,0,100]})");
  ASSERT_TRUE(tri);
  ASSERT_EQ(tri->steps.size(), 4u);
  EXPECT_EQ(tri->steps[3].kind, Kind::close);
  EXPECT_EQ(tri->steps[2].v[1], 100);
  EXPECT_FALSE(clip(R"({"shape":"polygon","values":[0,0,0,0,1,0,0,0,1,0]})"));
  std::string inset23 = R"({"shape":"inset","values":[)";
  for (int i = 0; i < 22; ++i) inset23 += "0,";
  inset23 += "0]}";
  EXPECT_FALSE(clip(inset23));
  EXPECT_FALSE(clip(R"({"shape":"star","values":[1],"commands":[["M",[0,0]]]})"));
  EXPECT_FALSE(clip("{}"));
  EXPECT_FALSE(clip(R"({"commands":[]})"));
}

TEST(ClipGeometry, InsetFrames) {
  std::vector<double> v(24, 0);
  v[0] = 60;  // top 60 and bottom 60 in a 100-high box: scaled to 50 each, leaving nothing
  v[4] = 60;
  EXPECT_FALSE(clip_geometry::inset_frame(v, 100, 100));
  auto empty = clip_geometry::shape_path("inset", v, 100, 100);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  std::vector<double> round(24, 0);
  for (int j = 0; j < 4; ++j) {
    round[static_cast<std::size_t>(9 + 2 * j)] = 100;   // horizontal radii 100%
    round[static_cast<std::size_t>(17 + 2 * j)] = 100;  // vertical radii 100%
  }
  auto f = clip_geometry::inset_frame(round, 100, 100);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->radii[0].first, 50);  // scaled by 0.5 to fit
  EXPECT_EQ(f->radii[2].second, 50);
}

TEST(ClipGeometry, CirclesAndEllipses) {
  auto r = [](std::vector<double> v, double w, double h) {
    auto p = clip_geometry::shape_path("circle", v, w, h);
    return p && !p->empty() ? p->steps[0].v[2] / 2 : 0.0;
  };
  EXPECT_EQ(r({30, 0, 40, 0, -1, 0, -1, 0}, 100, 100), 30);
  EXPECT_EQ(r({30, 0, 40, 0, -2, 0, -2, 0}, 100, 100), 70);
  EXPECT_NEAR(r({0, 50, 0, 50, 0, 50, 0, 50}, 300, 400), 0.5 * 500 / std::sqrt(2.0), 1e-9);
  EXPECT_TRUE(clip_geometry::shape_path("circle", {0, 0, 0, 0, 0, 0, 0, 0}, 10, 10)->empty());
}

TEST(ClipGeometry, Commands) {
  auto p = clip(R"({"commands":[["M",[0,0]],["L",[10]],["L",[10,0]],["Z",[]],"x",[],[5,[1,2]]]})");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->steps.size(), 3u);
  EXPECT_EQ(p->steps[0].kind, Kind::move);
  EXPECT_EQ(p->steps[1].kind, Kind::line);
  EXPECT_EQ(p->steps[1].v[0], 10);
  EXPECT_EQ(p->steps[2].kind, Kind::close);
}

}  // namespace
}  // namespace front::core
