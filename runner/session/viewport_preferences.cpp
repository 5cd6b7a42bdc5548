#include "runner/session/viewport_preferences.h"

namespace runner {
namespace {

// The pointer bits that the primary pointer and hover already imply.
std::uint8_t implied_mask(std::uint8_t hover, std::uint8_t pointer) {
  return static_cast<std::uint8_t>(((hover ? 2 : 6) - pointer) & 7);
}

std::uint32_t bits(std::uint32_t word, int from, int count) { return (word >> from) & ((1u << count) - 1); }

}  // namespace

std::uint32_t pack_media_features(const ViewportPreferences& p) {
  std::uint32_t w = 0;
  w |= (p.reduced_motion & 1u) << 0;
  w |= (p.reduced_transparency & 1u) << 1;
  w |= (p.contrast & 3u) << 2;
  w |= (p.dark & 1u) << 4;
  w |= (p.pointer & 3u) << 5;
  w |= (p.hover & 1u) << 7;
  w |= (p.color_gamut & 3u) << 8;
  w |= (p.high_dynamic_range & 1u) << 10;
  w |= (p.display_mode & 7u) << 11;
  w |= (p.flag_14 & 1u) << 14;
  w |= (p.update & 3u) << 15;
  w |= (p.screen_reader & 3u) << 17;
  w |= (p.flag_19 & 1u) << 19;
  if (p.orientation_known) {
    w |= (p.orientation_type & 3u) << 20;
    w |= (p.orientation_angle & 3u) << 22;
    w |= 1u << 24;
  }
  w |= static_cast<std::uint32_t>(p.any_pointer & 7 & ~implied_mask(p.hover, p.pointer)) << 25;
  w |= (p.fullscreen & 1u) << 28;
  return w;
}

ViewportPreferences unpack_preferences(std::uint32_t w) {
  ViewportPreferences p;
  auto two_bit_to_three = [](std::uint32_t v) { return static_cast<std::uint8_t>(v == 3 ? 2 : v); };
  p.reduced_motion = static_cast<std::uint8_t>(bits(w, 0, 1));
  p.reduced_transparency = static_cast<std::uint8_t>(bits(w, 1, 1));
  p.contrast = static_cast<std::uint8_t>(bits(w, 2, 2));
  p.dark = static_cast<std::uint8_t>(bits(w, 4, 1));
  p.pointer = bits(w, 6, 1) ? 2 : static_cast<std::uint8_t>(bits(w, 5, 1));
  p.hover = static_cast<std::uint8_t>(bits(w, 7, 1));
  p.color_gamut = two_bit_to_three(bits(w, 8, 2));
  p.high_dynamic_range = static_cast<std::uint8_t>(bits(w, 10, 1));
  std::uint32_t mode = bits(w, 11, 3);
  p.display_mode = static_cast<std::uint8_t>(mode == 7 ? 0 : mode);
  p.flag_14 = static_cast<std::uint8_t>(bits(w, 14, 1));
  p.update = two_bit_to_three(bits(w, 15, 2));
  std::uint32_t reader = bits(w, 17, 2);
  p.screen_reader = static_cast<std::uint8_t>(reader == 3 ? 0 : reader);
  p.flag_19 = static_cast<std::uint8_t>(bits(w, 19, 1));
  p.orientation_type = static_cast<std::uint8_t>(bits(w, 20, 2));
  p.orientation_angle = static_cast<std::uint8_t>(bits(w, 22, 2));
  p.orientation_known = static_cast<std::uint8_t>(bits(w, 24, 1));
  p.any_pointer = static_cast<std::uint8_t>(bits(w, 25, 3) & ~implied_mask(p.hover, p.pointer) & 7);
  p.fullscreen = static_cast<std::uint8_t>(bits(w, 28, 1));
  return p;
}

}  // namespace runner
