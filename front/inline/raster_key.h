#pragma once
// What a text raster shows, as the rasterizer's cache key: the node's text
// description at a size, box and scale, with the clip and room it was
// painted for. The cheap fields are compared before the description.

#include <cstddef>
#include <optional>

#include "front/inline/box_table.h"
#include "front/inline/raster_geometry.h"
#include "platform/text/paragraph.h"

namespace front::inline_text {

struct TextRasterKey {
  platform::text::Spec spec;
  double width = 0, height = 0;  // the node's size
  RasterRect box;
  double scale = 1;
  MaybeRect clip;
  MaybeRect room;
  std::size_t base_hash = 0;  // over spec, size, box and scale (the rasterizer's)

  bool operator==(const TextRasterKey& o) const;
  std::size_t hash() const;
};

struct TextRasterKeyHash {
  std::size_t operator()(const TextRasterKey& k) const { return k.hash(); }
};

// Whether text of this one colour may take the measured fast path: sRGB or
// extended sRGB with red, green and blue within [0, 1] (no headroom, nothing
// outside the standard range). Display P3 and the other spaces are not.
bool is_plain_color(const HostColor& color);

}  // namespace front::inline_text
