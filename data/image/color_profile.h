#pragma once
// The colour profile (ICC) an image carries: read from a JPEG's APP2
// segments, a PNG's iCCP chunk, a WebP's ICCP chunk or a HEIC's colour
// profile, and written into JPEG and PNG output. A transformed image is drawn
// in its source's own colour space, so it carries the source's profile (a
// wide-gamut photo written without it would be read as sRGB and look faded).
#include <optional>

#include "data/image/geometry.h"
#include <string>
#include <string_view>

namespace data::image {

// None without a profile, or when the profile's blocks are broken. A HEIC
// that describes its colours by code points (primaries and transfer
// function) instead gets a profile made to match; none for sRGB itself and
// for HDR transfer functions.
std::optional<std::string> source_icc_profile(std::string_view bytes);

// "display-p3" or "srgb" by the profile's description, "other" for any other
// profile; "srgb" without one.
std::string_view color_space_label(const std::optional<std::string>& icc);

// Converts premultiplied RGBA pixels from the profile's colour space to sRGB
// in place (what compressed images are written in). Pixels of a profile
// that is sRGB already, is not an RGB profile or cannot be read are left as
// they are; false then.
bool convert_to_srgb(Bitmap& bitmap, std::string_view icc);

// The JPEG with the profile in APP2 segments after its start marker (split
// in as many as it needs, at most 255); none when it is not a JPEG or the
// profile is too large.
std::optional<std::string> with_jpeg_icc(std::string_view jpeg, std::string_view icc);
// The PNG with an iCCP chunk after its header chunk; none when it is not a PNG.
std::optional<std::string> with_png_icc(std::string_view png, std::string_view icc);

}  // namespace data::image
