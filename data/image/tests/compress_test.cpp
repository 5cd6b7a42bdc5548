#include "data/image/compress.h"

#include <gtest/gtest.h>

#include "data/image/codec.h"

namespace data::image {
namespace {

// A w × h image: left half red, right half blue; transparent top rows when asked.
Bitmap test_image(std::uint32_t w, std::uint32_t h, bool transparent_top = false) {
  Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &b.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      bool clear = transparent_top && y < h / 4;
      p[0] = clear ? 0 : (x < w / 2 ? 255 : 0);
      p[1] = 0;
      p[2] = clear ? 0 : (x < w / 2 ? 0 : 255);
      p[3] = clear ? 0 : 255;
    }
  return b;
}

// The same JPEG with an EXIF block giving the orientation tag.
std::string with_orientation(const std::string& jpeg, int tag) {
  std::string tiff("II*\0\x08\0\0\0", 8);
  tiff += std::string("\x01\x00", 2);                                              // one entry
  tiff += std::string("\x12\x01\x03\x00\x01\x00\x00\x00", 8);                      // orientation, SHORT, 1
  tiff += std::string(1, static_cast<char>(tag)) + std::string("\0\0\0", 3);       // its value
  tiff += std::string("\0\0\0\0", 4);                                              // no next IFD
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  std::size_t len = payload.size() + 2;
  std::string app1 = std::string("\xFF\xE1", 2) + static_cast<char>(len >> 8) + static_cast<char>(len & 0xFF) + payload;
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

ImageJobRequest request(const std::string& options, std::uint32_t max_dimension, std::optional<std::uint64_t> max_bytes,
                        bool png = false) {
  ImageJobRequest r;
  r.options_json = std::make_shared<const std::string>(options);
  r.max_dimension = max_dimension;
  r.has_max_bytes = max_bytes.has_value();
  r.max_bytes = max_bytes.value_or(0);
  r.output_kind = png ? 1 : 0;
  return r;
}

TEST(Compress, PngToJpegOverWhite) {
  std::string png = *encode_png(test_image(100, 100, true), 1 << 20);
  auto out = run_compress(request(R"({"quality":0.8})", 8192, std::nullopt), png, ImageTrial{});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->width, 100u);
  EXPECT_EQ(out->height, 100u);
  auto info = probe_image(out->bytes);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ImageType::Jpeg);
  auto decoded = *decode_image(out->bytes, 0);
  const std::uint8_t* corner = &decoded.rgba[0];
  EXPECT_GT(corner[0], 240);  // transparent became white
  EXPECT_GT(corner[1], 240);
  EXPECT_GT(corner[2], 240);
}

TEST(Compress, SizesOrientationAndCrop) {
  std::string jpeg = *encode_jpeg(test_image(400, 300), 0.9, 1 << 20);
  auto smaller = run_compress(request(R"({"quality":0.7})", 100, std::nullopt), jpeg, ImageTrial{});
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->width, 100u);
  EXPECT_EQ(smaller->height, 75u);
  std::string turned = with_orientation(jpeg, 6);
  EXPECT_EQ(probe_image(turned)->orientation, 6);
  auto upright = run_compress(request(R"({"quality":0.7})", 8192, std::nullopt), turned, ImageTrial{});
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->width, 300u);
  EXPECT_EQ(upright->height, 400u);
  // After a clockwise quarter turn the red left half is on top.
  auto pixels = *decode_image(upright->bytes, 0);
  EXPECT_GT(pixels.rgba[(10 * 300 + 150) * 4], 200);
  auto cropped = run_compress(request(R"({"quality":0.7,"crop":{"x":0,"y":0,"width":50,"height":40}})", 8192, std::nullopt),
                              turned, ImageTrial{});
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->width, 50u);
  EXPECT_EQ(cropped->height, 40u);
  EXPECT_EQ(run_compress(request(R"({"quality":0.7,"crop":{"x":300,"y":0,"width":5,"height":5}})", 8192, std::nullopt),
                         turned, ImageTrial{})
                .error(),
            "compressImage: outside: the crop misses the 300\xC3\x97" "400 image");
}

TEST(Compress, BudgetsAndFailures) {
  std::string jpeg = *encode_jpeg(test_image(200, 200), 0.9, 1 << 20);
  auto fits = run_compress(request("{}", 8192, 3000), jpeg, ImageTrial{});
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_LE(fits->bytes.size(), 3000u);
  EXPECT_EQ(run_compress(request("{}", 8192, 50), jpeg, ImageTrial{}).error(),
            "compressImage: unfit: no JPEG of this image fits 50 bytes");
  EXPECT_EQ(run_compress(request("{}", 1, 10, true), jpeg, ImageTrial{}).error(),
            "compressImage: unfit: no PNG of this image fits 10 bytes");
  EXPECT_EQ(run_compress(request("{}", 8192, 3000), "not an image at all", ImageTrial{}).error(),
            "compressImage: undecodable: not an image this host decodes");
  EXPECT_EQ(run_compress(request("{}", 8192, 3000), jpeg.substr(0, 40), ImageTrial{}).error(),
            "compressImage: undecodable: not an image this host decodes");
  ImageTrial tiny;
  tiny.pixel_limit = 1000;
  EXPECT_EQ(run_compress(request("{}", 8192, 3000), jpeg, tiny).error(),
            "compressImage: too-large: 200\xC3\x97" "200 pixels is over 1000");
  ImageTrial abandoned;
  abandoned.checkpoint = [] { return std::optional<std::string>("compressImage: work abandoned"); };
  EXPECT_EQ(run_compress(request("{}", 8192, 3000), jpeg, abandoned).error(),
            "compressImage: timeout: compressImage: work abandoned");
  EXPECT_EQ(quality_ceiling_percent(0.29), 29);
  EXPECT_EQ(quality_ceiling_percent(0.2), 20);
  EXPECT_EQ(quality_ceiling_percent(0.9), 90);
  EXPECT_FALSE(estimate_compress_memory(1, 10, 10, 48, 10, 10, 10, 10, 10));
}

}  // namespace
}  // namespace data::image

namespace data::image {
namespace {

TEST(Codec, ATruncatedJpegDoesNotDecode) {
  std::string jpeg = *encode_jpeg(test_image(64, 64), 0.9, 1 << 20);
  EXPECT_TRUE(decode_image(jpeg, 0));
  EXPECT_FALSE(decode_image(jpeg.substr(0, jpeg.size() / 2), 0));
}

}  // namespace
}  // namespace data::image
