#include "kernel/svg/filter_records.h"

#include <bit>

namespace kernel::svg {
namespace {

motion::MotionColor premultiplied(std::uint32_t rgba) {
  const double a = (rgba & 0xff) / 255.0;
  return motion::MotionColor{((rgba >> 24) & 0xff) / 255.0 * a, ((rgba >> 16) & 0xff) / 255.0 * a,
                             ((rgba >> 8) & 0xff) / 255.0 * a, a, false};
}

// Red in the low byte, as the motion engine writes colours.
std::uint32_t shadow_colour(const motion::MotionColor& own, double weight, std::uint32_t current) {
  if (!(weight > 0)) return motion::color_to_rgba8(own);
  motion::MotionColor c = own, cur = premultiplied(current);
  if (c.oklab != cur.oklab) {
    c = motion::color_to_oklab(c);
    cur = motion::color_to_oklab(cur);
  }
  c.c0 += cur.c0 * weight;
  c.c1 += cur.c1 * weight;
  c.c2 += cur.c2 * weight;
  c.alpha += cur.alpha * weight;
  return motion::color_to_rgba8(c);
}

bool is_zero(const motion::MotionColor& c) {
  return c.c0 == 0 && c.c1 == 0 && c.c2 == 0 && c.alpha == 0 && !c.oklab;
}

bool only_current(const motion::FilterItem& f) {
  return is_zero(f.light) && is_zero(f.dark) && f.current_color == 1;
}

}  // namespace

std::vector<HostFilterRecord> host_filter_records(const std::vector<motion::FilterItem>& items,
                                                  const FilterColourContext& colours) {
  std::vector<HostFilterRecord> out;
  out.reserve(items.size());
  for (const motion::FilterItem& f : items) {
    HostFilterRecord r;
    if (f.kind != motion::FilterKind::DropShadow) {
      r.code = static_cast<std::uint8_t>(8 + static_cast<int>(f.kind));
      r.amount = static_cast<float>(f.amount);
      r.a = std::bit_cast<std::uint32_t>(r.amount);
    } else {
      r.amount = static_cast<float>(f.amount);
      r.y = static_cast<float>(f.y);
      r.blur = static_cast<float>(f.blur);
      if (only_current(f)) {
        r.code = 255;
      } else {
        r.a = shadow_colour(f.light, f.current_color, colours.current_light);
        r.b = shadow_colour(f.dark, f.current_color, colours.current_dark);
        r.code = r.a != r.b ? 1 : 0;
      }
    }
    out.push_back(r);
  }
  return out;
}

std::vector<kernel::chrome::FilterFunction> filter_functions_of(const std::vector<motion::FilterItem>& items,
                                                                const FilterColourContext& colours) {
  std::vector<kernel::chrome::FilterFunction> out;
  out.reserve(items.size());
  for (const motion::FilterItem& f : items) {
    kernel::chrome::FilterFunction fn;
    // The style's kinds put url first.
    fn.kind = static_cast<kernel::chrome::FilterFunction::Kind>(static_cast<int>(f.kind) + 1);
    fn.value = static_cast<float>(f.amount);
    if (f.kind == motion::FilterKind::DropShadow) {
      fn.y = static_cast<float>(f.y);
      fn.blur = static_cast<float>(f.blur);
      if (!only_current(f))
        fn.color = style::Color::light_dark(std::byteswap(shadow_colour(f.light, f.current_color, colours.current_light)),
                                            std::byteswap(shadow_colour(f.dark, f.current_color, colours.current_dark)));
    }
    out.push_back(fn);
  }
  return out;
}

}  // namespace kernel::svg
