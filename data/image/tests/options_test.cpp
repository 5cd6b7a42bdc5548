#include "data/image/options.h"

#include <gtest/gtest.h>

namespace data::image {
namespace {

rapidjson::Document json(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  return d;
}

std::string transform_error(const std::string& text) {
  auto d = json(text);
  auto r = parse_transform_options(d);
  return r ? "(ok)" : r.error();
}

TEST(ImageOptions, CompressSettings) {
  EXPECT_EQ(check_compress_settings(false, 0, false, 0, 100).error(),
            "compressImage: invalid: needs maxBytes, quality or both");
  EXPECT_TRUE(check_compress_settings(true, 1000, false, 0, 100));
  EXPECT_TRUE(check_compress_settings(true, 67108864, false, 0, 8192));
  for (double bad : {8193.0, 0.0, 100.5})
    EXPECT_EQ(check_compress_settings(true, 1000, false, 0, bad).error(),
              "compressImage: invalid: maxDimension must be an integer from 1 to 8192");
  EXPECT_EQ(check_compress_settings(true, 67108865, false, 0, 100).error(),
            "compressImage: invalid: maxBytes must be an integer from 1 to 67108864");
  EXPECT_TRUE(check_compress_settings(false, 0, true, 0, 100));
  EXPECT_TRUE(check_compress_settings(false, 0, true, 1, 100));
  EXPECT_EQ(check_compress_settings(false, 0, true, 1.01, 100).error(),
            "compressImage: invalid: quality must be a number from 0 to 1");
}

TEST(ImageOptions, StepsAndTransformOptions) {
  auto d = json(R"({"rotate":-450,"flip":null})");
  auto steps = parse_transform_steps("transformImage", d);
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->rotate, 270);
  EXPECT_EQ(steps->flip, Flip::None);
  EXPECT_EQ(parse_transform_steps("transformImage", json(R"({"rotate":450})"))->rotate, 90);
  EXPECT_EQ(transform_error(R"({"rotate":"90"})"), "transformImage: invalid: rotate must be a finite number of degrees");
  EXPECT_EQ(transform_error(R"({"flip":"Horizontal"})"),
            "transformImage: invalid: flip must be \"horizontal\" or \"vertical\"");
  EXPECT_EQ(transform_error(R"({"crop":{"x":0,"y":0,"width":0,"height":5}})"),
            "transformImage: invalid: crop's width and height must be greater than 0");
  EXPECT_EQ(transform_error(R"({"crop":{"x":0,"width":1,"height":5}})"),
            "transformImage: invalid: crop is {x, y, width, height}, each a finite number");
  EXPECT_EQ(transform_error(R"({"crop":5})"), "transformImage: invalid: crop is {x, y, width, height}");
  EXPECT_EQ(transform_error("[]"), "transformImage: invalid: options must be an object");
  auto defaults = parse_transform_options(json("null"));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->quality, 0.9);
  EXPECT_EQ(defaults->resize_quality, ResizeQuality::High);
  EXPECT_EQ(defaults->metadata, MetadataMode::Keep);
  EXPECT_FALSE(defaults->type);
  EXPECT_EQ(parse_transform_options(json(R"({"resizeWidth":16384})"))->resize_width, 16384u);
  for (auto bad : {"16385", "0", "2.5"})
    EXPECT_EQ(transform_error(std::string(R"({"resizeWidth":)") + bad + "}"),
              "transformImage: invalid: resizeWidth must be an integer from 1 to 16384")
        << bad;
  EXPECT_EQ(transform_error(R"({"resizeQuality":"best","rotate":"x"})"),
            "transformImage: invalid: resizeQuality must be \"pixelated\", \"low\", \"medium\" or \"high\"");
  EXPECT_EQ(transform_error(R"({"type":5})"), "transformImage: invalid: type must be a media type");
  EXPECT_EQ(transform_error(R"({"metadata":"all"})"),
            "transformImage: invalid: metadata must be \"keep\", \"no-location\" or \"none\"");
  EXPECT_EQ(parse_transform_options(json(R"({"metadata":"no-location"})"))->metadata, MetadataMode::NoLocation);
}

TEST(ImageOptions, CompressOptionsReadStepsThenQualityThenSettings) {
  ImageJobRequest request;
  request.max_dimension = 100;
  auto none = parse_compress_options(request, json("{}"));
  EXPECT_EQ(none.error(), "compressImage: invalid: needs maxBytes, quality or both");
  auto ok = parse_compress_options(request, json(R"({"quality":0.5,"rotate":90})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->steps.rotate, 90);
  EXPECT_EQ(ok->settings.quality, 0.5);
  EXPECT_EQ(parse_compress_options(request, json(R"({"quality":"high"})")).error(),
            "compressImage: invalid: quality must be a number from 0 to 1");
  EXPECT_EQ(image_error_text("transformImage", "invalid", "options must be an object"),
            "transformImage: invalid: options must be an object");
}

}  // namespace
}  // namespace data::image
