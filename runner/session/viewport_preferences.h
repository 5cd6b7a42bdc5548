#pragma once
// The display preferences the host reports as one 32-bit word, kept by the
// runtime as a small record and packed back into the same word.

#include <cstdint>

namespace runner {

struct ViewportPreferences {
  std::uint8_t orientation_known = 0;
  std::uint8_t orientation_type = 0;   // 2-bit code
  std::uint8_t orientation_angle = 0;  // quarter turns, 2-bit code
  std::uint8_t flag_19 = 0;
  std::uint8_t reduced_motion = 0;
  std::uint8_t reduced_transparency = 0;
  std::uint8_t dark = 0;
  std::uint8_t hover = 0;
  std::uint8_t high_dynamic_range = 0;
  std::uint8_t flag_14 = 0;
  std::uint8_t fullscreen = 0;
  std::uint8_t screen_reader = 0;  // 0 unknown, 1 off, 2 on
  std::uint8_t pointer = 0;        // 0 none, 1 coarse, 2 fine
  std::uint8_t color_gamut = 0;    // 0 srgb, 1 p3, 2 rec2020
  std::uint8_t update = 0;         // 0, 1, 2
  std::uint8_t contrast = 0;       // 0 no-preference, 1 more, 2 less, 3 custom
  std::uint8_t display_mode = 0;   // 0 standalone .. 6 tabbed
  std::uint8_t any_pointer = 0;    // 3-bit set
  bool operator==(const ViewportPreferences&) const = default;
};

std::uint32_t pack_media_features(const ViewportPreferences& p);
ViewportPreferences unpack_preferences(std::uint32_t word);

}  // namespace runner
