#pragma once
// The transform pipeline: the image decoded at full size, put upright,
// rotated, flipped, cropped and resized in one drawing, and written as JPEG,
// PNG or HEIC with the requested quality, with a short JSON report of what
// was written. An HDR source (a gain map or a PQ/HLG transfer function) is
// written with an ISO gain map when the host has the facilities, which this
// one does not (data/image/gain_map.h): it is written as SDR, without the
// source's gain map. The output carries the source's EXIF block (from a
// JPEG, PNG, WebP or HEIC) as the metadata option asks, and its colour
// profile.
#include <expected>
#include <string>
#include <string_view>

#include "data/image/compress.h"
#include "data/image/gain_map.h"
#include "data/image/options.h"

namespace data::image {

struct TransformOutcome {
  std::string bytes;
  std::uint32_t width = 0, height = 0;
  std::string report;     // {"colorSpace":...,"hdr":...,"metadata":...,"type":...}
  std::string extension;  // "jpg" or "png"
};

std::expected<TransformOutcome, std::string> run_transform(const ImageJobRequest& request, std::string_view source,
                                                           const ImageTrial& trial);
// With the given HDR facilities in place of the host's.
std::expected<TransformOutcome, std::string> run_transform(const ImageJobRequest& request, std::string_view source,
                                                           const ImageTrial& trial,
                                                           const std::optional<HdrFacilities>& facilities);

}  // namespace data::image
