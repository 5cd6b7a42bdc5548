#include <gtest/gtest.h>

#include <cstdlib>

#include "data/image/codec.h"
#include "data/image/transform.h"
#include "data/image/tests/test_images.h"

// The HEVC encoder library keeps a few small buffers of its own until the
// process ends; the leak checker is told to leave that library alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace data::image {
namespace {

using namespace test_images;

Bitmap halves(std::uint32_t w, std::uint32_t h) {
  Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &b.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = x < w / 2 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
      p[3] = 255;
    }
  return b;
}

TEST(Heic, WrittenAndReadBack) {
  auto heic = encode_heic(halves(64, 48), 0.9, false, 1 << 20);
  ASSERT_TRUE(heic);
  auto info = probe_image(*heic);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ImageType::Heic);
  EXPECT_EQ(info->width, 64u);
  EXPECT_EQ(info->height, 48u);
  auto pixels = decode_image(*heic, 0);
  ASSERT_TRUE(pixels);
  const std::uint8_t* left = &pixels->rgba[(24 * 64 + 8) * 4];
  const std::uint8_t* right = &pixels->rgba[(24 * 64 + 56) * 4];
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[2], 60);
  EXPECT_GT(right[2], 200);
  EXPECT_LT(right[0], 60);
  // A limit below the encoding's size shows as one byte over it.
  auto small = encode_heic(halves(64, 48), 0.9, false, 10);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), 11u);
  EXPECT_FALSE(decode_image(heic->substr(0, heic->size() / 2), 0));
}

TEST(Heic, SourcesStayHeicByDefault) {
  auto heic = *encode_heic(halves(64, 48), 0.8, false, 1 << 20);
  auto out = run_transform(transform(R"({"resizeWidth":32})"), heic, ImageTrial{});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->extension, "heic");
  EXPECT_EQ(out->report, R"({"colorSpace":"srgb","hdr":false,"metadata":"keep","type":"image/heic"})");
  auto info = probe_image(out->bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 32u);
  EXPECT_EQ(info->height, 24u);
  auto jpeg = run_transform(transform(R"({"type":"image/jpeg"})"), heic, ImageTrial{});
  ASSERT_TRUE(jpeg) << jpeg.error();
  EXPECT_EQ(probe_image(jpeg->bytes)->type, ImageType::Jpeg);
}

}  // namespace
}  // namespace data::image
