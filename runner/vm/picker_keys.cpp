#include "runner/vm/picker_keys.h"

#include <bit>

namespace runner {

namespace {
constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
}

std::string picker_stable_key(std::uint32_t counter, double seed) {
  std::uint64_t z = std::bit_cast<std::uint64_t>(seed) ^
                    ((static_cast<std::uint64_t>(counter) + 1) * 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z = z ^ (z >> 31);
  std::string key(12, '0');
  for (int i = 0; i < 12; ++i)
    key[i] = kCrockford[(z >> (5 * i)) & 31];
  return key;
}

std::string record_picked_key(PickerKeyState& state, std::string_view item_text) {
  std::string key = picker_stable_key(state.counter, state.seed);
  state.counter += 1;  // unsigned: wraps from 4294967295 to 0
  state.items.emplace_back(std::string(item_text), key);
  return key;
}

}  // namespace runner
