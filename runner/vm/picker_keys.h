#pragma once
// Stable item keys for pickers and received shares: the same seed and the same
// order of items always give the same keys.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace runner {

struct PickerKeyState {
  double seed = 0.0;
  std::uint32_t counter = 0;
  // (item text, key) in the order the keys were made.
  std::vector<std::pair<std::string, std::string>> items;
};

// Twelve characters of Crockford's base32 alphabet from a SplitMix64 mix of the
// seed's bit pattern and the counter.
std::string picker_stable_key(std::uint32_t counter, double seed);

// Makes the key for the current counter, advances the counter (wrapping) and
// records the pair.
std::string record_picked_key(PickerKeyState& state, std::string_view item_text);

}  // namespace runner
