#pragma once
// Animated filter lists turned into what draws them: the 24-byte records the
// host draws a node's filter from, and the filter functions an SVG element's
// scene filter is lowered from. A drop shadow's colour is its own colour plus
// the node's current colour times the current-colour weight, for the light
// and for the dark appearance.

#include <cstdint>
#include <vector>

#include "kernel/chrome/filter_text.h"
#include "motion/filter.h"

namespace kernel::svg {

struct HostFilterRecord {
  // Kinds other than drop-shadow: 8 + the kind (blur 8 .. sepia 17).
  // Drop-shadow: 1 when its light and dark colours differ, 0 when equal, 255
  // when its colour is wholly the node's current colour.
  std::uint8_t code = 0;
  std::uint32_t a = 0;  // drop-shadow: the light colour, red in the low byte; else the amount's f32 bits
  std::uint32_t b = 0;  // drop-shadow: the dark colour, same form
  float amount = 0;     // drop-shadow: the x offset
  float y = 0;
  float blur = 0;
  friend bool operator==(const HostFilterRecord&, const HostFilterRecord&) = default;
};

// The node's current colour (0xRRGGBBAA) for each appearance.
struct FilterColourContext {
  std::uint32_t current_light = 0x000000ff;
  std::uint32_t current_dark = 0x000000ff;
};

std::vector<HostFilterRecord> host_filter_records(const std::vector<motion::FilterItem>& items,
                                                  const FilterColourContext& colours);

// The same list as the functions of a `filter` value; a shadow that takes
// only the current colour keeps no colour of its own.
std::vector<kernel::chrome::FilterFunction> filter_functions_of(const std::vector<motion::FilterItem>& items,
                                                                const FilterColourContext& colours);

}  // namespace kernel::svg
