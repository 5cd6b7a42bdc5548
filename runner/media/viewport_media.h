#pragma once
// The viewport's media features as plan code reads them by name (as style
// sheets use media queries), derived from the viewport facts the host last
// reported; and the JSON form of the screen's orientation lock.
//
// `ViewportFacts` is the view-facing derivations' record; it sits here, with
// the members media features read, until their library lands and takes it
// over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/value.h"

namespace runner {

struct ViewportFacts {
  std::optional<double> device_pixel_ratio;
  double width = 0;
  double height = 0;
  double keyboard_height = 0;
  std::uint32_t horizontal_viewport_segments = 1;
  std::uint32_t vertical_viewport_segments = 1;
  bool folded = false;
  bool orientation_known = false;
  std::uint8_t orientation_type = 0;  // portrait-primary, landscape-primary, portrait-secondary, landscape-secondary
  std::uint8_t orientation_quarter_turns = 0;
  bool prefers_reduced_motion = false;
  bool prefers_reduced_transparency = false;
  bool prefers_dark = false;
  bool hover_none = false;
  bool high_dynamic_range = false;
  bool fullscreen = false;
  std::uint8_t screen_reader = 0;    // unknown, off, on
  std::uint8_t pointer = 0;          // fine, coarse, none
  std::uint8_t color_gamut = 0;      // srgb, p3, rec2020
  std::uint8_t update = 0;           // fast, slow, none
  std::uint8_t prefers_contrast = 0; // no-preference, more, less, custom
  std::uint8_t display_mode = 0;     // standalone ... tabbed
  std::uint8_t any_pointer = 0;      // 1 coarse, 2 fine, 4 one that can hover
};

// None when the name is not a media feature (names match in full, by case).
std::optional<plan::Value> media_feature_value(const ViewportFacts& facts, std::string_view name);

struct OrientationLock {
  struct Holder {
    std::uint32_t id = 0;
    std::string word;
  };
  std::vector<Holder> by;
  bool natural = false;
  bool current = false;
  std::uint8_t types = 0;  // 1 portrait-primary, 2 portrait-secondary, 4 landscape-primary, 8 landscape-secondary
};
std::string write_orientation_lock_json(const OrientationLock& lock);

}  // namespace runner
