#pragma once
// The metadata a transformed image carries: the source's EXIF block kept
// (orientation set to upright, pixel dimensions to the output size), a
// filtered copy without location or maker notes, or none; written into JPEG
// (APP1), PNG (eXIf) and HEIC (an Exif item) output.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "data/image/options.h"

namespace data::image {

// The APP1 payload ("Exif\0\0" and the TIFF structure) to write with the
// output, nothing when there is none to write, or an error when the block
// could not be copied.
std::expected<std::optional<std::string>, std::string> prepare_output_metadata(std::string_view source,
                                                                              MetadataMode mode,
                                                                              std::uint32_t width,
                                                                              std::uint32_t height);

// The source's EXIF block as an APP1 payload ("Exif\0\0" and the TIFF
// structure): from a JPEG's APP1 segment, a PNG's eXIf chunk, a WebP's EXIF
// chunk or a HEIC's Exif item; none without one.
std::optional<std::string> source_exif_payload(std::string_view source);

// The PNG with an eXIf chunk holding the payload's TIFF structure after its
// header chunk; none when it is not a PNG or the payload is no EXIF block.
std::optional<std::string> with_png_exif(std::string_view png, std::string_view payload);

// The JPEG with an APP1 segment holding `payload` right after its start
// marker; nothing when the bytes are not a JPEG or the payload does not fit
// one segment.
std::optional<std::string> with_exif_segment(std::string_view jpeg, std::string_view payload);

}  // namespace data::image
