#include "data/image/metadata.h"

#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>

#include "data/image/codec.h"
#include "data/image/transform.h"
#include "data/image/tests/test_images.h"

namespace data::image {
namespace {

using namespace test_images;

Bitmap gray(std::uint32_t w, std::uint32_t h) {
  Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 128)};
  for (std::size_t i = 3; i < b.rgba.size(); i += 4) b.rgba[i] = 255;
  return b;
}

void add(ExifData* d, ExifIfd ifd, ExifTag tag, ExifFormat format, const void* bytes, unsigned components,
         unsigned size) {
  ExifEntry* e = exif_entry_new();
  e->data = static_cast<unsigned char*>(std::malloc(size));
  std::memcpy(e->data, bytes, size);
  e->size = size;
  e->tag = tag;
  e->format = format;
  e->components = components;
  exif_content_add_entry(d->ifd[ifd], e);
  exif_entry_unref(e);
}

// A photo's EXIF block: camera, orientation 6, pixel size, a time and a GPS
// latitude, in big-endian order.
std::string photo_exif() {
  ExifData* d = exif_data_new();
  exif_data_unset_option(d, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_byte_order(d, EXIF_BYTE_ORDER_MOTOROLA);
  add(d, EXIF_IFD_0, EXIF_TAG_MAKE, EXIF_FORMAT_ASCII, "Cam\0", 4, 4);
  unsigned char six[2] = {0, 6};
  add(d, EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, six, 1, 2);
  unsigned char width[4] = {0, 0, 0, 64}, height[4] = {0, 0, 0, 48};
  add(d, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, EXIF_FORMAT_LONG, width, 1, 4);
  add(d, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, EXIF_FORMAT_LONG, height, 1, 4);
  add(d, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_FORMAT_ASCII, "2024:01:02 03:04:05\0", 20, 20);
  add(d, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), EXIF_FORMAT_ASCII, "N\0", 2, 2);
  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(d, &bytes, &size);
  std::string out(reinterpret_cast<char*>(bytes), size);
  std::free(bytes);
  exif_data_unref(d);
  return out;
}

struct Read {
  ExifData* d;
  explicit Read(const std::string& jpeg)
      : d(exif_data_new_from_data(reinterpret_cast<const unsigned char*>(jpeg.data()),
                                  static_cast<unsigned>(jpeg.size()))) {}
  ~Read() { exif_data_unref(d); }
  ExifEntry* get(ExifIfd ifd, unsigned tag) const {
    return d ? exif_content_get_entry(d->ifd[ifd], static_cast<ExifTag>(tag)) : nullptr;
  }
  long number(ExifIfd ifd, unsigned tag) const {
    ExifEntry* e = get(ifd, tag);
    if (!e) return -1;
    ExifByteOrder o = exif_data_get_byte_order(d);
    return e->format == EXIF_FORMAT_SHORT ? exif_get_short(e->data, o) : static_cast<long>(exif_get_long(e->data, o));
  }
};

TEST(TransformMetadata, KeptFilteredOrDropped) {
  std::string plain = *encode_jpeg(gray(64, 48), 0.9, 1 << 20);
  auto photo = with_exif_segment(plain, photo_exif());
  ASSERT_TRUE(photo);
  ASSERT_EQ(probe_image(*photo)->orientation, 6);

  // Kept: everything, upright, with the output's size.
  auto kept = run_transform(transform(R"({"resizeWidth":24})"), *photo, ImageTrial{});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->report, R"({"colorSpace":"srgb","hdr":false,"metadata":"keep","type":"image/jpeg"})");
  EXPECT_EQ(kept->width, 24u);
  EXPECT_EQ(kept->height, 32u);
  EXPECT_EQ(probe_image(kept->bytes)->orientation, 1);
  Read k(kept->bytes);
  EXPECT_EQ(k.number(EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1);
  EXPECT_EQ(k.number(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), 24);
  EXPECT_EQ(k.number(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), 32);
  EXPECT_TRUE(k.get(EXIF_IFD_0, EXIF_TAG_MAKE));
  EXPECT_TRUE(k.get(EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE_REF));

  // No location: the listed capture and camera facts only.
  auto filtered = run_transform(transform(R"({"metadata":"no-location"})"), *photo, ImageTrial{});
  ASSERT_TRUE(filtered) << filtered.error();
  Read f(filtered->bytes);
  EXPECT_TRUE(f.get(EXIF_IFD_0, EXIF_TAG_MAKE));
  EXPECT_TRUE(f.get(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
  EXPECT_FALSE(f.get(EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE_REF));
  EXPECT_FALSE(f.get(EXIF_IFD_0, EXIF_TAG_ORIENTATION));
  EXPECT_FALSE(f.get(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION));
  EXPECT_EQ(probe_image(filtered->bytes)->orientation, 1);

  // None, and a source without a block: no block.
  for (auto [options, source] : {std::pair<std::string, std::string>{R"({"metadata":"none"})", *photo},
                                 {"{}", plain},
                                 {R"({"type":"image/png","metadata":"none"})", *photo}}) {
    auto out = run_transform(transform(options), source, ImageTrial{});
    ASSERT_TRUE(out) << out.error();
    EXPECT_FALSE(source_exif_payload(out->bytes)) << options;
  }
}

TEST(TransformMetadata, EveryFormatCarriesTheBlock) {
  std::string photo = *with_exif_segment(*encode_jpeg(gray(64, 48), 0.9, 1 << 20), photo_exif());
  // JPEG to PNG and HEIC, and each of those back to JPEG: the block goes along.
  for (const char* type : {"image/png", "image/heic"}) {
    auto out = run_transform(transform(std::string(R"({"type":")") + type + "\"}"), photo, ImageTrial{});
    ASSERT_TRUE(out) << type << ": " << out.error();
    auto payload = source_exif_payload(out->bytes);
    ASSERT_TRUE(payload) << type;
    Read r(*payload);
    EXPECT_TRUE(r.get(EXIF_IFD_0, EXIF_TAG_MAKE)) << type;
    EXPECT_EQ(r.number(EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1) << type;
    EXPECT_EQ(r.number(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), 48) << type;  // upright
    EXPECT_TRUE(r.get(EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE_REF)) << type;

    auto filtered = run_transform(transform(R"({"type":"image/jpeg","metadata":"no-location"})"), out->bytes,
                                  ImageTrial{});
    ASSERT_TRUE(filtered) << filtered.error();
    Read f(filtered->bytes);
    EXPECT_TRUE(f.get(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL)) << type;
    EXPECT_FALSE(f.get(EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE_REF)) << type;
  }
  // Blocks that are not EXIF are not read, nor written.
  std::string png = *encode_png(gray(4, 4), 1 << 20);
  EXPECT_FALSE(with_png_exif(png, "Exif\0\0not tiff"));
  EXPECT_FALSE(with_png_exif("not a png", photo_exif()));
  EXPECT_FALSE(source_exif_payload(*encode_png(gray(4, 4), 1 << 20)));
}

TEST(TransformMetadata, SegmentLimits) {
  std::string plain = *encode_jpeg(gray(8, 8), 0.9, 1 << 20);
  EXPECT_FALSE(with_exif_segment("not a jpeg", "Exif"));
  EXPECT_FALSE(with_exif_segment(plain, std::string(65534, 'x')));
  auto fits = with_exif_segment(plain, std::string(65533, 'x'));
  ASSERT_TRUE(fits);
  EXPECT_EQ(static_cast<unsigned char>((*fits)[4]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>((*fits)[5]), 0xFF);
  auto none = prepare_output_metadata("\xFF\xD8\xFF\xD9", MetadataMode::Keep, 1, 1);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace data::image
