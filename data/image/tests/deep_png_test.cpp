#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "data/image/codec.h"
#include "data/image/transform.h"
#include "data/image/tests/test_images.h"

namespace data::image {
namespace {

using namespace test_images;

// Samples whose low bytes differ from pixel to pixel, so that a trip through
// 8 bits shows.
Bitmap16 deep_gradient(std::uint32_t w, std::uint32_t h, bool alpha) {
  Bitmap16 b{w, h, std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint16_t* p = &b.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      std::uint32_t a = alpha ? 65535 - x * 97 : 65535;
      p[0] = static_cast<std::uint16_t>((1000u + x * 251 + y * 7) * a / 65535);
      p[1] = static_cast<std::uint16_t>((30000u + y * 313) * a / 65535);
      p[2] = static_cast<std::uint16_t>((65535u - x * 101) * a / 65535);
      p[3] = static_cast<std::uint16_t>(a);
    }
  return b;
}

int png_bit_depth(const std::string& png) { return png.size() > 24 ? static_cast<unsigned char>(png[24]) : -1; }

TEST(DeepPng, SixteenBitSamplesSurviveTheRoundTrip) {
  for (bool alpha : {false, true}) {
    Bitmap16 source = deep_gradient(40, 30, alpha);
    auto png = encode_png16(source, alpha, 1 << 22);
    ASSERT_TRUE(png);
    EXPECT_EQ(png_bit_depth(*png), 16);
    auto info = probe_image(*png);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->depth, 16);
    EXPECT_EQ(info->alpha, alpha);
    auto back = decode_png16(*png);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->rgba.size(), source.rgba.size());
    for (std::size_t i = 0; i < source.rgba.size(); ++i)
      ASSERT_NEAR(back->rgba[i], source.rgba[i], alpha ? 2 : 0) << i;  // premultiplying rounds
  }
  // 8-bit sources are widened (v · 257); broken ones are refused.
  Bitmap narrow{2, 1, {255, 0, 0, 255, 0, 128, 0, 255}};
  auto eight = decode_png16(*encode_png(narrow, 1 << 20));
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->rgba, (std::vector<std::uint16_t>{65535, 0, 0, 65535, 0, 128 * 257, 0, 65535}));
  auto whole = *encode_png16(deep_gradient(8, 8, false), false, 1 << 20);
  EXPECT_FALSE(decode_png16(whole.substr(0, whole.size() / 2)));
  EXPECT_FALSE(decode_png16("not a png"));
  // The encoding stops one byte past the limit.
  EXPECT_EQ(encode_png16(deep_gradient(64, 64, true), true, 100)->size(), 101u);
}

TEST(DeepPng, TransformKeepsDeepPngsDeepOnlyAsPng) {
  Bitmap16 source = deep_gradient(40, 30, false);
  std::string png = *encode_png16(source, false, 1 << 22);

  auto same = run_transform(transform("{}"), png, ImageTrial{});
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->report, R"({"colorSpace":"srgb","hdr":false,"metadata":"keep","type":"image/png"})");
  EXPECT_EQ(png_bit_depth(same->bytes), 16);
  auto drawn = decode_png16(same->bytes);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->rgba, source.rgba);  // an identity drawing keeps every sample

  auto halved = run_transform(transform(R"({"resizeWidth":20,"rotate":90})"), png, ImageTrial{});
  ASSERT_TRUE(halved) << halved.error();
  EXPECT_EQ(halved->width, 20u);  // the upright canvas is 30 x 40
  EXPECT_EQ(halved->height, 27u);
  EXPECT_EQ(png_bit_depth(halved->bytes), 16);

  auto jpeg = run_transform(transform(R"({"type":"image/jpeg"})"), png, ImageTrial{});
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(probe_image(jpeg->bytes)->depth, 8);

  std::string shallow = *encode_png(Bitmap{2, 2, std::vector<std::uint8_t>(16, 200)}, 1 << 20);
  auto eight = run_transform(transform("{}"), shallow, ImageTrial{});
  ASSERT_TRUE(eight);
  EXPECT_EQ(png_bit_depth(eight->bytes), 8);

  // The deep output raster counts twice as much against the reservation.
  ImageTrial tight;
  tight.memory_reservation = 4 * (png.size() + 2 * 8 * 40 * 30 + 8 * 40 * 30 + 2 * (8 * 40 * 30 + 1048576)) / 3 - 8;
  EXPECT_EQ(run_transform(transform("{}"), png, tight).error(),
            "transformImage: too-large: image exceeds its codec memory reservation");
}

// A 10-bit HEIC whose red rises by one step of 1023 per column.
std::string ten_bit_heic(int w, int h) {
  HeicSample sample;
  sample.width = w;
  sample.height = h;
  sample.bits = 10;
  sample.fill = [&](std::uint8_t* plane, int stride) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          std::uint16_t v = static_cast<std::uint16_t>(c == 0 ? 400 + x : 512);
          plane[y * stride + (x * 3 + c) * 2] = static_cast<std::uint8_t>(v & 0xFF);
          plane[y * stride + (x * 3 + c) * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
        }
  };
  sample.lossless = true;
  return write_heic(sample);
}

TEST(DeepPng, TenBitHeicWrittenAsPngStaysDeep) {
  std::string heic = ten_bit_heic(64, 16);
  ASSERT_FALSE(heic.empty());
  ASSERT_EQ(probe_image(heic)->depth, 16);
  auto out = run_transform(transform(R"({"type":"image/png"})"), heic, ImageTrial{});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(png_bit_depth(out->bytes), 16);
  auto pixels = decode_png16(out->bytes);
  ASSERT_TRUE(pixels);
  // Neighbouring columns differ by about 65535 / 1023 = 64: steps 8 bits
  // could not keep (they would be 0 or 257 apart).
  int distinct = 0;
  for (std::uint32_t x = 1; x < 64; ++x) {
    int step = pixels->rgba[x * 4] - pixels->rgba[(x - 1) * 4];
    if (step > 0 && step < 257) ++distinct;
  }
  EXPECT_GT(distinct, 32);
  auto eight = run_transform(transform(R"({"type":"image/jpeg"})"), heic, ImageTrial{});
  ASSERT_TRUE(eight);
  EXPECT_EQ(probe_image(eight->bytes)->depth, 8);
}

}  // namespace
}  // namespace data::image
