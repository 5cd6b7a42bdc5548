#pragma once
// The image codecs this host has: JPEG through libjpeg-turbo, PNG through
// libpng, HEIC through libheif, and WebP (read only) through libwebp. Decoding reads the stored size and the orientation tag
// first; JPEG decodes at a reduced scale when a smaller image will do.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/image/geometry.h"

namespace data::image {

enum class ImageType : std::uint8_t { Jpeg, Png, Webp, Heic };

struct ImageInfo {
  ImageType type = ImageType::Jpeg;
  std::uint32_t width = 0, height = 0;  // stored
  int orientation = 1;
  int depth = 8;  // bits per component
  bool alpha = false;
};

// Shows each marker segment of a JPEG before its image data to `visit`
// (marker, payload without the length), until `visit` returns true or a
// segment runs past the end.
void walk_jpeg_segments(std::string_view jpeg, const std::function<bool(unsigned char, std::string_view)>& visit);

// Nothing for bytes this host does not decode.
std::optional<ImageInfo> probe_image(std::string_view bytes);

// The stored pixels, at least `min_edge` on the longer side when a reduced
// decode is possible, as RGBA (premultiplied alpha).
std::optional<Bitmap> decode_image(std::string_view bytes, std::uint32_t min_edge);

// The encoding, stopped after `limit` + 1 bytes (so longer means it did not fit).
std::optional<std::string> encode_jpeg(const Bitmap& bitmap, double quality, std::uint64_t limit);
std::optional<std::string> encode_png(const Bitmap& bitmap, std::uint64_t limit);

// A deep PNG (16 bits per component) kept deep: its stored pixels as 16-bit
// RGBA (premultiplied alpha; 8-bit, palette and grey sources widened), and a
// 16-bit PNG written with or without its alpha channel.
std::optional<Bitmap16> decode_png16(std::string_view bytes);
std::optional<std::string> encode_png16(const Bitmap16& bitmap, bool alpha, std::uint64_t limit);
// The stored pixels of a deep PNG or HEIC at 16 bits per component (a
// 10-bit HEIC widened); none for other images.
std::optional<Bitmap16> decode_deep(std::string_view bytes);
// Nothing when no HEVC encoder is at hand. `icc`: the colour profile to
// carry; `exif`: an EXIF block ("Exif\0\0" and the TIFF structure) to write
// as the image's Exif item.
std::optional<std::string> encode_heic(const Bitmap& bitmap, double quality, bool alpha, std::uint64_t limit,
                                       std::string_view icc = {}, std::string_view exif = {});

}  // namespace data::image
