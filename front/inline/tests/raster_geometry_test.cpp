#include "front/inline/raster_geometry.h"

#include <gtest/gtest.h>

namespace front::inline_text {
namespace {

RasterGeometryInput node(double w, double h, double scale) {
  RasterGeometryInput in;
  in.width = w;
  in.height = h;
  in.scale = scale;
  return in;
}

// A line at (x, y) whose glyphs rise `above` and sink `below` the baseline.
RasterLineExtent line_at(double x, double y, double width, double above = 10, double below = 3) {
  RasterLineExtent l;
  l.x = x;
  l.y = y;
  l.glyph_bounds = RasterRect{0, -below, width, above + below};
  l.typographic_width = width;
  l.ascent = above;
  l.descent = below;
  return l;
}

TEST(RasterGeometry, EmptyAndDegenerateNodes) {
  auto g = raster_geometry(node(100, 20, 2), {});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->frame, (RasterRect{0, 0, 100, 20}));
  EXPECT_EQ(g->pixel_width, 200);
  EXPECT_EQ(g->pixel_height, 40);
  EXPECT_FALSE(g->ink.has_value());
  EXPECT_FALSE(raster_geometry(node(0, 0, 2), {}).has_value());
  EXPECT_FALSE(raster_geometry(node(100, 20, 0), {}).has_value());
}

TEST(RasterGeometry, InkSnapsOutwardToDevicePixels) {
  // Glyphs reaching a quarter point left of the node (plus the 1/scale
  // growth) widen the frame to the next whole device pixel.
  auto g = raster_geometry(node(100, 20, 2), {line_at(0.25, 15, 50)});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->frame.x, -0.5);
  EXPECT_EQ(g->frame.y, 0);
  EXPECT_EQ(g->pixel_width, 201);
  EXPECT_EQ(g->pixel_height, 40);
  ASSERT_TRUE(g->ink.has_value());
  EXPECT_EQ(*g->ink, (RasterRect{-0.25, 4.5, 51, 14}));
}

TEST(RasterGeometry, OverflowLimits) {
  RasterGeometryInput in = node(100, 20, 1);
  // Glyphs far below the room are cut 256 points past it.
  auto g = raster_geometry(in, {line_at(0, 1000, 50)});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->frame.max_y(), 20 + 256);
  // A decoration of the same text may reach 512 points.
  RasterLineExtent decorated = line_at(0, 1000, 50);
  decorated.decoration_bounds = RasterRect{0, 15, 50, 987};  // a long underline
  g = raster_geometry(in, {decorated});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->frame.max_y(), 20 + 512);
  // And so may a whole-text shadow, which is also reported.
  in.shadow = RasterShadow{0, 300, 0, 1};
  g = raster_geometry(in, {line_at(0, 15, 50)});
  ASSERT_TRUE(g.has_value());
  ASSERT_TRUE(g->shadows.has_value());
  EXPECT_EQ(g->shadows->max_y(), 15 + 3 + 300 + 1);
  EXPECT_EQ(g->frame.max_y(), 15 + 3 + 300 + 1);
  in.shadow->alpha = 0;  // an invisible shadow widens nothing
  g = raster_geometry(in, {line_at(0, 15, 50)});
  EXPECT_FALSE(g->shadows.has_value());
}

TEST(RasterGeometry, CropAndClip) {
  RasterGeometryInput in = node(100, 40, 2);
  in.crop = true;
  auto g = raster_geometry(in, {line_at(10, 15, 30)});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->frame, (RasterRect{9.5, 4.5, 31, 14}));  // the ink only
  EXPECT_EQ(g->covered, (RasterRect{0, 0, 100, 40}));
  // With a clip and nothing inked inside it: one transparent pixel at the
  // visible area's corner.
  in.clip = RasterRect{60, 20, 20, 10};
  g = raster_geometry(in, {line_at(10, 15, 30)});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->frame, (RasterRect{60, 20, 0.5, 0.5}));
  EXPECT_EQ(g->pixel_width, 1);
  EXPECT_EQ(g->pixel_height, 1);
}

TEST(RasterGeometry, MeasuredInkAndBaselines) {
  auto g = raster_geometry_from_ink(node(100, 20, 2), RasterRect{-600, 0, 10, 10});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->frame.x, -256);  // no shadows or decorations: 256 points only
  EXPECT_FALSE(g->shadows.has_value());

  EXPECT_EQ(raster_baseline(10.3, 0, 2, 2), 10.5);
  EXPECT_EQ(raster_baseline(10.3, 0, 1, 2), 10.0);
  EXPECT_EQ(raster_baseline(10.3, 0, 0.5, 0.5), 10.0);
  EXPECT_EQ(raster_baseline(10.2, 5, 3, 2), 15.0);
}

}  // namespace
}  // namespace front::inline_text
