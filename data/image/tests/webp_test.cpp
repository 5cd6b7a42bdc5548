#include <gtest/gtest.h>
#include <webp/encode.h>

#include "data/image/codec.h"
#include "data/image/transform.h"

namespace data::image {
namespace {

// A lossless WebP: left half opaque red, right half half-transparent blue.
std::string sample_webp(int w, int h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      bool left = x < w / 2;
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
      p[3] = left ? 255 : 128;
    }
  std::uint8_t* out = nullptr;
  std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

TEST(WebP, ProbedAndDecodedPremultiplied) {
  std::string webp = sample_webp(16, 10);
  auto info = probe_image(webp);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ImageType::Webp);
  EXPECT_EQ(info->width, 16u);
  EXPECT_EQ(info->height, 10u);
  EXPECT_TRUE(info->alpha);
  auto bitmap = decode_image(webp, 0);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->rgba[0], 255);
  EXPECT_EQ(bitmap->rgba[3], 255);
  const std::uint8_t* right = &bitmap->rgba[15 * 4];
  EXPECT_EQ(right[3], 128);
  EXPECT_EQ(right[2], 128);  // 255 premultiplied by 128/255
  // Truncated bytes do not decode.
  EXPECT_FALSE(decode_image(webp.substr(0, webp.size() / 2), 0));
  EXPECT_FALSE(probe_image("RIFF\0\0\0\0WEBPjunk"));
}

TEST(WebP, ATransformWritesAnotherType) {
  ImageJobRequest r;
  r.transform = true;
  r.has_max_bytes = true;
  r.max_bytes = 67108864;
  r.max_dimension = 16384;
  r.options_json = std::make_shared<const std::string>(R"({"type":"image/png","resizeWidth":8})");
  auto out = run_transform(r, sample_webp(16, 10), ImageTrial{});
  ASSERT_TRUE(out) << out.error();
  auto info = probe_image(out->bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ImageType::Png);
  EXPECT_EQ(info->width, 8u);
  EXPECT_EQ(info->height, 5u);
}

}  // namespace
}  // namespace data::image
