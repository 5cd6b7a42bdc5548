#pragma once
// The natural size of an SVG document, the way a browser sizes an SVG image:
// from the root element's width, height and view box, with 300 × 150 as the
// fallback. Only the sniff, the XML reader up to the root and the root size
// reader are used; nothing is imported.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace svg_file {

struct NaturalSize {
  double width = 0, height = 0;
  friend bool operator==(const NaturalSize&, const NaturalSize&) = default;
};

std::optional<NaturalSize> svg_natural_size(std::string_view bytes);

}  // namespace svg_file

// The host call: writes width then height into `out` and answers 1, or
// answers 0 and writes nothing.
extern "C" std::int32_t loram_svg_natural_size(const std::uint8_t* bytes, std::size_t length, double* out);
