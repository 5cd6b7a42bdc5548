#pragma once
// Shared makings of the image tests: transform requests, big-endian fields
// and HEIC samples written straight through libheif.
#include <libheif/heif.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/image/transform.h"

namespace data::image::test_images {

// A transform job with the usual limits and the given options.
inline ImageJobRequest transform(const std::string& options) {
  ImageJobRequest r;
  r.transform = true;
  r.has_max_bytes = true;
  r.max_bytes = 67108864;
  r.max_dimension = 16384;
  r.options_json = std::make_shared<const std::string>(options);
  return r;
}

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Colour code points written into a HEIC's colour description.
struct HeicColours {
  std::uint16_t primaries = 1, transfer = 13, matrix = 1;
};

// An RGB HEIC of `width` x `height` at `bits` per component; `fill` writes the
// interleaved plane (`stride` bytes a row). With `colours` the colour
// description is written; `quality` (0..100) or `lossless` tune the encoder.
struct HeicSample {
  int width = 16, height = 16, bits = 8;
  std::function<void(std::uint8_t* plane, int stride)> fill;
  std::optional<HeicColours> colours;
  int quality = -1;
  bool lossless = false;
};

inline heif_error append_heic_bytes(heif_context*, const void* data, size_t size, void* sink) {
  static_cast<std::string*>(sink)->append(static_cast<const char*>(data), size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The encoded file, or empty when this host cannot write it.
inline std::string write_heic(const HeicSample& sample) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  std::string out;
  heif_chroma chroma = sample.bits > 8 ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB;
  if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
      heif_image_create(sample.width, sample.height, heif_colorspace_RGB, chroma, &image).code == heif_error_Ok &&
      heif_image_add_plane(image, heif_channel_interleaved, sample.width, sample.height, sample.bits).code ==
          heif_error_Ok) {
    if (sample.lossless) heif_encoder_set_lossless(encoder, 1);
    if (sample.quality >= 0) heif_encoder_set_lossy_quality(encoder, sample.quality);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    sample.fill(plane, stride);
    heif_color_profile_nclx* nclx = nullptr;
    heif_encoding_options* options = nullptr;
    if (sample.colours) {
      nclx = heif_nclx_color_profile_alloc();
      heif_nclx_color_profile_set_color_primaries(nclx, sample.colours->primaries);
      heif_nclx_color_profile_set_transfer_characteristics(nclx, sample.colours->transfer);
      heif_nclx_color_profile_set_matrix_coefficients(nclx, sample.colours->matrix);
      heif_image_set_nclx_color_profile(image, nclx);
      options = heif_encoding_options_alloc();
      options->macOS_compatibility_workaround_no_nclx_profile = 0;  // write the description
    }
    heif_writer writer{1, append_heic_bytes};
    if (heif_context_encode_image(ctx, image, encoder, options, nullptr).code == heif_error_Ok)
      heif_context_write(ctx, &writer, &out);
    if (options) heif_encoding_options_free(options);
    if (nclx) heif_nclx_color_profile_free(nclx);
  }
  if (image) heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

}  // namespace data::image::test_images
