#include "front/inline/raster_key.h"

#include "front/inline/text_values.h"

namespace front::inline_text {

bool TextRasterKey::operator==(const TextRasterKey& o) const {
  return base_hash == o.base_hash && width == o.width && height == o.height && box == o.box && scale == o.scale &&
         clip == o.clip && room == o.room && spec == o.spec;
}

std::size_t TextRasterKey::hash() const {
  TextHasher h;
  h.feed(base_hash);
  for (const MaybeRect* r : {&clip, &room}) {
    if (!*r) continue;
    h.feed_double((*r)->x);
    h.feed_double((*r)->y);
    h.feed_double((*r)->width);
    h.feed_double((*r)->height);
  }
  return h.finish();
}

bool is_plain_color(const HostColor& c) {
  if (c.space != HostColor::Space::srgb && c.space != HostColor::Space::extended_srgb) return false;
  for (double v : {c.red, c.green, c.blue})
    if (!(v >= 0 && v <= 1)) return false;
  return true;
}

}  // namespace front::inline_text
