#include "data/image/color_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>

#include <cmath>

#include "data/image/codec.h"
#include "data/image/compress.h"
#include "data/image/transform.h"
#include "data/image/tests/test_images.h"

namespace data::image {
namespace {

using namespace test_images;

// A display profile with one description tag: ICC v4 'mluc' (UTF-16) or v2
// 'desc' (ASCII); `padding` bytes of a private tag make it as large as a
// test needs.
std::string icc_profile(const std::string& description, bool v4 = true, std::size_t padding = 0) {
  std::string tag;
  if (v4) {
    std::string utf16;
    for (char c : description) utf16 += std::string{'\0', c};
    tag = std::string("mluc") + std::string(4, '\0') + be32(1) + be32(12) + "enUS" +
          be32(static_cast<std::uint32_t>(utf16.size())) + be32(28) + utf16;
  } else {
    tag = std::string("desc") + std::string(4, '\0') + be32(static_cast<std::uint32_t>(description.size() + 1)) +
          description + '\0';
  }
  while (tag.size() % 4) tag += '\0';
  std::uint32_t tags = padding ? 2 : 1;
  std::uint32_t first = 132 + 12 * tags;
  std::string header(128, '\0');
  header.replace(8, 4, v4 ? std::string("\x04\x30\0\0", 4) : std::string("\x02\x10\0\0", 4));
  header.replace(12, 12, "mntrRGB XYZ ");
  header.replace(36, 4, "acsp");
  header.replace(68, 12, be32(0xF6D6) + be32(0x10000) + be32(0xD32D));  // D50
  std::string table = be32(tags) + "desc" + be32(first) + be32(static_cast<std::uint32_t>(tag.size()));
  std::string body = tag;
  if (padding) {
    table += "zzzz" + be32(first + static_cast<std::uint32_t>(tag.size())) + be32(static_cast<std::uint32_t>(padding));
    std::string filler(padding, '\0');
    for (std::size_t i = 0; i < padding; ++i) filler[i] = static_cast<char>(i * 31);
    body += filler;
  }
  std::string icc = header + table + body;
  icc.replace(0, 4, be32(static_cast<std::uint32_t>(icc.size())));
  return icc;
}

Bitmap solid(std::uint32_t w, std::uint32_t h) {
  Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 255)};
  for (std::size_t i = 0; i < b.rgba.size(); i += 4) b.rgba[i + 1] = 40;
  return b;
}

TEST(ColorProfile, CarriedInEachFormatAndLabelled) {
  const std::string p3 = icc_profile("Display P3");
  std::string jpeg = *with_jpeg_icc(*encode_jpeg(solid(16, 16), 0.9, 1 << 20), p3);
  std::string png = *with_png_icc(*encode_png(solid(16, 16), 1 << 20), p3);
  for (const std::string* source : {&jpeg, &png}) {
    EXPECT_EQ(source_icc_profile(*source), p3);
    ASSERT_TRUE(decode_image(*source, 0));  // the decoders read past it
  }
  auto heic = encode_heic(solid(16, 16), 0.9, false, 1 << 20, p3);
  ASSERT_TRUE(heic);
  EXPECT_EQ(source_icc_profile(*heic), p3);

  struct Case {
    std::optional<std::string> icc;
    std::string_view label;
  };
  const Case cases[] = {
      {std::nullopt, "srgb"},
      {p3, "display-p3"},
      {icc_profile("Display P3", false), "display-p3"},
      {icc_profile("sRGB IEC61966-2.1", false), "srgb"},
      {icc_profile("Adobe RGB (1998)"), "other"},
      {std::string("short"), "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(color_space_label(c.icc), c.label);
}

TEST(ColorProfile, ALargeProfileSpansSeveralSegments) {
  const std::string big = icc_profile("Display P3", true, 150000);
  std::string jpeg = *with_jpeg_icc(*encode_jpeg(solid(8, 8), 0.9, 1 << 20), big);
  EXPECT_EQ(source_icc_profile(jpeg), big);
  EXPECT_TRUE(decode_image(jpeg, 0));
  // A missing chunk, and text that is no image, give no profile.
  std::string cut = jpeg;
  std::size_t second = cut.find(std::string("ICC_PROFILE\0\x02", 13));
  ASSERT_NE(second, std::string::npos);
  cut[second + 12] = '\x07';  // the second chunk claims a sequence number that does not exist
  EXPECT_EQ(source_icc_profile(cut), std::nullopt);
  EXPECT_EQ(source_icc_profile("GIF89a"), std::nullopt);
  EXPECT_FALSE(with_jpeg_icc("not a jpeg", big));
  EXPECT_FALSE(with_png_icc("not a png", big));
}

TEST(ColorProfile, TransformedImagesKeepTheirSourceProfile) {
  const std::string p3 = icc_profile("Display P3");
  std::string jpeg = *with_jpeg_icc(*encode_jpeg(solid(32, 24), 0.9, 1 << 20), p3);
  for (const char* type : {"image/jpeg", "image/png"}) {
    // Metadata "none" drops the metadata, not the colour space.
    auto out = run_transform(transform(std::string(R"({"metadata":"none","resizeWidth":16,"type":")") + type + "\"}"),
                             jpeg, ImageTrial{});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(source_icc_profile(out->bytes), p3) << type;
    EXPECT_EQ(out->report, std::string(R"({"colorSpace":"display-p3","hdr":false,"metadata":"none","type":")") + type +
                               "\"}");
  }
  auto plain = run_transform(transform("{}"), *encode_jpeg(solid(32, 24), 0.9, 1 << 20), ImageTrial{});
  ASSERT_TRUE(plain);
  EXPECT_EQ(source_icc_profile(plain->bytes), std::nullopt);
  EXPECT_EQ(plain->report, R"({"colorSpace":"srgb","hdr":false,"metadata":"keep","type":"image/jpeg"})");
}

// A Display P3 profile as cameras write it: P3 primaries, D65 white and the
// sRGB transfer curve.
std::string display_p3_profile() {
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  double curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* trc = cmsBuildParametricToneCurve(nullptr, 4, curve);
  cmsToneCurve* curves[3] = {trc, trc, trc};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Display P3");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsMLUfree(description);
  cmsFreeToneCurve(trc);
  cmsCloseProfile(profile);
  return bytes;
}

double to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double to_encoded(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

TEST(ColorProfile, CompressedImagesAreConvertedToSrgb) {
  const std::string p3 = display_p3_profile();
  ASSERT_EQ(color_space_label(p3), "display-p3");
  const std::uint8_t colour[3] = {200, 120, 60};
  Bitmap source{8, 8, {}};
  for (int i = 0; i < 64; ++i) source.rgba.insert(source.rgba.end(), {colour[0], colour[1], colour[2], 255});
  std::string png = *with_png_icc(*encode_png(source, 1 << 20), p3);
  ImageJobRequest request;
  request.options_json = std::make_shared<const std::string>(R"({"quality":1})");
  request.max_dimension = 8192;
  request.output_kind = 1;  // PNG: no loss to allow for

  auto out = run_compress(request, png, ImageTrial{});
  ASSERT_TRUE(out) << out.error();
  auto pixels = *decode_image(out->bytes, 0);
  // Display P3 to sRGB by the published linear matrix (both with D65 white).
  const double m[3][3] = {{1.2249, -0.2247, 0.0}, {-0.0420, 1.0419, 0.0}, {-0.0197, -0.0786, 1.0979}};
  double linear[3];
  for (int c = 0; c < 3; ++c) linear[c] = to_linear(colour[c] / 255.0);
  for (int c = 0; c < 3; ++c) {
    double expected = 255 * to_encoded(m[c][0] * linear[0] + m[c][1] * linear[1] + m[c][2] * linear[2]);
    EXPECT_NEAR(pixels.rgba[c], expected, 3.0) << c;
  }
  EXPECT_GT(pixels.rgba[0], colour[0]);  // the red is more saturated in sRGB terms

  // An sRGB profile, or none, leaves the pixels as they are.
  for (const std::string& bytes : {*encode_png(source, 1 << 20), *with_png_icc(*encode_png(source, 1 << 20),
                                                                               icc_profile("sRGB IEC61966-2.1"))}) {
    auto same = run_compress(request, bytes, ImageTrial{});
    ASSERT_TRUE(same);
    auto plain = *decode_image(same->bytes, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(plain.rgba.begin(), plain.rgba.begin() + 3),
              std::vector<std::uint8_t>(colour, colour + 3));
  }
}

// A solid HEIC whose colours are described by code points only.
std::string heic_described_by(std::uint16_t primaries, std::uint16_t transfer, const std::uint8_t colour[3]) {
  HeicSample sample;
  sample.width = sample.height = 32;
  sample.fill = [&](std::uint8_t* plane, int stride) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        for (int c = 0; c < 3; ++c) plane[y * stride + x * 3 + c] = colour[c];
  };
  sample.colours = HeicColours{primaries, transfer, 1};
  sample.quality = 100;
  return write_heic(sample);
}

TEST(ColorProfile, HeicColourDescriptionsBecomeProfiles) {
  const std::uint8_t colour[3] = {200, 120, 60};
  std::string p3 = heic_described_by(12, 13, colour);
  std::string srgb = heic_described_by(1, 13, colour);
  ASSERT_FALSE(p3.empty());
  auto made = source_icc_profile(p3);
  ASSERT_TRUE(made);
  EXPECT_EQ(color_space_label(made), "display-p3");
  EXPECT_EQ(source_icc_profile(srgb), std::nullopt);  // sRGB needs none
  EXPECT_EQ(source_icc_profile(heic_described_by(9, 16, colour)), std::nullopt);  // HDR: not a profile's job
  EXPECT_EQ(color_space_label(source_icc_profile(heic_described_by(9, 1, colour))), "other");

  ImageJobRequest request;
  request.options_json = std::make_shared<const std::string>(R"({"quality":1})");
  request.max_dimension = 8192;
  request.output_kind = 1;
  auto centre = [&](const std::string& heic) {
    auto out = run_compress(request, heic, ImageTrial{});
    EXPECT_TRUE(out);
    auto pixels = *decode_image(out->bytes, 0);
    std::size_t at = (16 * 32 + 16) * 4;
    return std::vector<int>{pixels.rgba[at], pixels.rgba[at + 1], pixels.rgba[at + 2]};
  };
  auto plain = centre(srgb);
  auto converted = centre(p3);
  const double m[3][3] = {{1.2249, -0.2247, 0.0}, {-0.0420, 1.0419, 0.0}, {-0.0197, -0.0786, 1.0979}};
  for (int c = 0; c < 3; ++c) {
    // The same pixels, read as sRGB and as Display P3 brought into sRGB
    // (HEVC's own loss allowed for in both).
    double linear[3];
    for (int k = 0; k < 3; ++k) linear[k] = to_linear(plain[k] / 255.0);
    double expected = 255 * to_encoded(m[c][0] * linear[0] + m[c][1] * linear[1] + m[c][2] * linear[2]);
    EXPECT_NEAR(plain[c], colour[c], 6.0) << c;
    EXPECT_NEAR(converted[c], expected, 4.0) << c;
  }
}

}  // namespace
}  // namespace data::image
