#include "data/image/geometry.h"

#include <gtest/gtest.h>

namespace data::image {
namespace {

TransformSteps rotate(double degrees) {
  TransformSteps s;
  s.rotate = degrees;
  return s;
}

TEST(ImageGeometry, CanvasAndCrop) {
  auto quarter = plan_image_geometry("transformImage", 400, 300, rotate(90));
  ASSERT_TRUE(quarter);
  EXPECT_EQ(quarter->canvas_width, 300u);
  EXPECT_EQ(quarter->canvas_height, 400u);
  auto diagonal = plan_image_geometry("transformImage", 400, 300, rotate(45));
  EXPECT_EQ(diagonal->canvas_width, 495u);
  EXPECT_EQ(diagonal->canvas_height, 495u);
  EXPECT_EQ(plan_image_geometry("transformImage", 400, 300, rotate(0))->matrix, Matrix{});
  TransformSteps crop;
  crop.crop = Crop{-50, -50, 100, 100};
  auto kept = plan_image_geometry("transformImage", 400, 300, crop);
  EXPECT_EQ(kept->crop_x, 0u);
  EXPECT_EQ(kept->width, 50u);
  EXPECT_EQ(kept->height, 50u);
  crop.crop = Crop{10.5, 0, 0.2, 10};
  auto column = plan_image_geometry("transformImage", 400, 300, crop);
  EXPECT_EQ(column->crop_x, 11u);
  EXPECT_EQ(column->width, 1u);
  EXPECT_EQ(column->matrix.tx, -11);
  crop.crop = Crop{400, 0, 10, 10};
  EXPECT_EQ(plan_image_geometry("transformImage", 400, 300, crop).error(),
            "transformImage: outside: the crop misses the 400\xC3\x97" "300 image");
}

TEST(ImageGeometry, OrientationAndSizes) {
  EXPECT_EQ(upright_size(6, 4000, 3000), std::make_pair(3000u, 4000u));
  EXPECT_EQ(upright_size(3, 4000, 3000), std::make_pair(4000u, 3000u));
  // Orientation 6 takes the stored top-left corner to the upright top-right.
  Matrix m = orientation_matrix(6, 4000, 3000);
  EXPECT_EQ(m.a * 0 + m.c * 0 + m.tx, 3000);
  EXPECT_EQ(m.b * 0 + m.d * 0 + m.ty, 0);
  EXPECT_EQ(orientation_matrix(42, 10, 10), Matrix{});
  EXPECT_EQ(fit_within_edge(1000, 1, 100), std::make_pair(100u, 1u));
  EXPECT_EQ(fit_within_edge(1, 1000, 100), std::make_pair(1u, 100u));
  EXPECT_EQ(fit_within_edge(50, 40, 100), std::make_pair(50u, 40u));
  EXPECT_EQ(thumbnail_edge_for(4000, 3000, 4000, 3000, 2048, 1536), 2048u);
  EXPECT_EQ(thumbnail_edge_for(4000, 3000, 1000, 1000, 2000, 2000), 4000u);
}

TEST(ImageRender, FlipsScalesAndFillsCorners) {
  Bitmap src{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};  // red, blue
  TransformSteps flip;
  flip.flip = Flip::Horizontal;
  auto g = plan_image_geometry("transformImage", 2, 1, flip);
  Bitmap flipped = render_image(src, g->matrix, g->width, g->height, true, ResizeQuality::Pixelated);
  EXPECT_EQ(flipped.rgba, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
  // Halving a 4x4 of one colour keeps the colour.
  Bitmap grey{4, 4, std::vector<std::uint8_t>(64, 128)};
  for (std::size_t i = 3; i < 64; i += 4) grey.rgba[i] = 255;
  Bitmap half = render_image(grey, Matrix{0.5, 0, 0, 0.5, 0, 0}, 2, 2, false, ResizeQuality::High);
  for (std::size_t i = 0; i < half.rgba.size(); ++i) EXPECT_EQ(half.rgba[i], i % 4 == 3 ? 255 : 128) << i;
  // A rotation leaves the corners white without alpha and clear with it.
  auto turned = plan_image_geometry("transformImage", 4, 4, rotate(30));
  Bitmap white = render_image(grey, turned->matrix, turned->width, turned->height, false, ResizeQuality::High);
  EXPECT_EQ(white.rgba[0], 255);
  EXPECT_EQ(white.rgba[3], 255);
  Bitmap clear = render_image(grey, turned->matrix, turned->width, turned->height, true, ResizeQuality::High);
  EXPECT_EQ(clear.rgba[3], 0);
}

}  // namespace
}  // namespace data::image
