#include "plan/code_slices.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace plan {

namespace {

constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

}  // namespace

CodeSliceSet::CodeSliceSet(std::size_t expected) {
  // Room for `expected` keys at a load of at most three quarters.
  bits_ = std::bit_width(std::max<std::size_t>(16, expected + expected / 3) - 1);
  slots_.assign(std::size_t{1} << bits_, kEmpty);
}

bool CodeSliceSet::insert(CodeRange slice) {
  const std::uint64_t key = (std::uint64_t{slice.start} << 32) | slice.length;
  if (key == kEmpty) return !std::exchange(has_marker_key_, true);
  if (4 * (used_ + 1) > 3 * slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  // Fibonacci hashing: the top bits of the product depend on every key bit.
  for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> (64 - bits_);; i = (i + 1) & mask) {
    if (slots_[i] == key) return false;
    if (slots_[i] == kEmpty) {
      slots_[i] = key;
      ++used_;
      return true;
    }
  }
}

void CodeSliceSet::grow() {
  std::vector<std::uint64_t> old(2 * slots_.size(), kEmpty);
  old.swap(slots_);
  ++bits_;
  used_ = 0;
  for (std::uint64_t key : old) {
    if (key != kEmpty)
      insert(CodeRange{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)});
  }
}

std::size_t code_field_count(const Plan& plan) {
  return plan.slots.size() + plan.derives.size() + plan.args.size() + plan.actions.size() +
         3 * plan.timers.size() + 8 * plan.sequences.size() + 2 * plan.regions.size() +
         plan.surface_args.size() + plan.bindings.size();
}

}  // namespace plan
