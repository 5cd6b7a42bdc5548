#include "data/image/transform.h"

#include <gtest/gtest.h>

#include "data/image/codec.h"
#include "data/image/tests/test_images.h"

namespace data::image {
namespace {

using namespace test_images;

Bitmap solid(std::uint32_t w, std::uint32_t h, std::uint8_t alpha) {
  Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::size_t i = 0; i < b.rgba.size(); i += 4) {
    b.rgba[i] = static_cast<std::uint8_t>(alpha);  // premultiplied red
    b.rgba[i + 3] = alpha;
  }
  return b;
}

TEST(Transform, KeepsTypeAndAlphaAndReports) {
  std::string png = *encode_png(solid(40, 30, 0), 1 << 20);
  auto out = run_transform(transform("{}"), png, ImageTrial{});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->report, R"({"colorSpace":"srgb","hdr":false,"metadata":"keep","type":"image/png"})");
  EXPECT_EQ(out->extension, "png");
  auto info = probe_image(out->bytes);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->alpha);
  auto as_jpeg = run_transform(transform(R"({"type":"image/jpeg"})"), png, ImageTrial{});
  ASSERT_TRUE(as_jpeg);
  auto pixels = *decode_image(as_jpeg->bytes, 0);
  EXPECT_GT(pixels.rgba[0], 240);  // transparent became white
  EXPECT_EQ(as_jpeg->extension, "jpg");
}

TEST(Transform, SizesAndRefusals) {
  std::string jpeg = *encode_jpeg(solid(400, 300, 255), 0.9, 1 << 20);
  auto resized = run_transform(transform(R"({"resizeWidth":100})"), jpeg, ImageTrial{});
  ASSERT_TRUE(resized);
  EXPECT_EQ(resized->width, 100u);
  EXPECT_EQ(resized->height, 75u);
  auto tall = run_transform(transform(R"({"resizeWidth":200,"crop":{"x":0,"y":0,"width":100,"height":300}})"), jpeg,
                            ImageTrial{});
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->width, 200u);
  EXPECT_EQ(tall->height, 600u);
  auto both = run_transform(transform(R"({"resizeWidth":50,"resizeHeight":50})"), jpeg, ImageTrial{});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->height, 50u);  // the aspect may change
  EXPECT_EQ(run_transform(transform(R"({"type":"image/webp"})"), jpeg, ImageTrial{}).error(),
            "transformImage: unsupported: this host writes JPEG, PNG and HEIC, not image/webp");
  EXPECT_EQ(run_transform(transform(R"({"type":"image/heif"})"), jpeg, ImageTrial{}).error(),
            "transformImage: unsupported: this host writes JPEG, PNG and HEIC, not image/heif");
  EXPECT_EQ(run_transform(transform("[]"), jpeg, ImageTrial{}).error(), "transformImage: invalid: options must be an object");
}

}  // namespace
}  // namespace data::image
