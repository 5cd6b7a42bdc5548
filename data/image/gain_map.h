#pragma once
// HDR content in image files, and the facilities that could write it.
//
// An HDR photo is either an SDR base image with a gain map (ISO 21496-1, or
// the older XMP "hdrgm" and Apple forms: in a JPEG the gain map is a further
// image of the multi-picture index, in HEIC an auxiliary image), or an image
// whose colour uses an ITU-R BT.2100 transfer function (PQ or HLG: a PNG
// "cICP" chunk, a HEIC colour profile, or an ICC profile's "cicp" tag).
//
// Writing a gain map needs an HDR decoder and a gain-map encoder. None of the
// libraries this host links (libjpeg-turbo, libpng, libheif) has one, so
// `load_hdr_facilities` gives none here and such sources are written as SDR;
// a re-encoded image never carries the source's gain map or its gain-map
// metadata, which would no longer match the pixels.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/image/geometry.h"

namespace data::image {

// The auxiliary image type of an ISO 21496-1 gain map.
inline constexpr std::string_view kIsoGainMapType = "urn:iso:std:iso:ts:21496:-1";
// The auxiliary image type of Apple's own HDR gain map.
inline constexpr std::string_view kAppleGainMapType = "urn:com:apple:photo:2020:aux:hdrgainmap";

struct HdrFacts {
  bool gain_map = false;      // image 0 has a gain map of any form
  bool iso_gain_map = false;  // ... of the ISO type (an auxiliary image or a further JPEG image)
  bool bt2100 = false;        // its colour uses a PQ or HLG transfer function
};

// Nothing is an error here: bytes that are not a JPEG, PNG or HEIC, or whose
// structure breaks off, have no HDR facts.
HdrFacts hdr_facts(std::string_view bytes);

// Image 0 has a gain map of either kind or a BT.2100 transfer function.
bool source_is_hdr(std::string_view bytes);
// Image 0 has an auxiliary image of the ISO gain-map type.
bool output_has_gain_map(std::string_view bytes);

// One HDR encoding: the source decoded as HDR, drawn through `matrix` into
// `width` x `height` extended linear Display P3 and written as `type` with
// an ISO gain map.
struct HdrEncodeRequest {
  std::string_view source;
  Matrix matrix;  // stored pixels (before orientation) to output pixels
  std::uint32_t width = 0, height = 0;
  std::string type;  // "image/jpeg" or "image/heic"
  double quality = 1;
  std::uint64_t limit = 0;  // the encoding stops after limit + 1 bytes
};

struct HdrFacilities {
  std::string iso_gain_map_type = std::string(kIsoGainMapType);
  // The encoding, or an error text in the image operations' form.
  std::function<std::expected<std::string, std::string>(const HdrEncodeRequest&)> encode;
};

// None on this host (see above).
std::optional<HdrFacilities> load_hdr_facilities();

}  // namespace data::image
