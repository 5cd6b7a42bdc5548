#include "runner/vm/dependency_tables.h"

#include <algorithm>

namespace runner::plan_index {

// ---- DepBits ----

void DepBits::set(std::uint64_t bit) {
  const std::size_t w = bit / 64;
  if (words.size() <= w) words.resize(w + 1, 0);
  words[w] |= std::uint64_t{1} << (bit % 64);
}

void DepBits::merge(const DepBits& other) {
  if (words.size() < other.words.size()) words.resize(other.words.size(), 0);
  for (std::size_t i = 0; i < other.words.size(); ++i)
    words[i] |= other.words[i];
  trim();
}

void DepBits::trim() {
  while (!words.empty() && words.back() == 0)
    words.pop_back();
}

bool DepBits::operator==(const DepBits& other) const {
  const std::size_t n = std::max(words.size(), other.words.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t a = i < words.size() ? words[i] : 0;
    std::uint64_t b = i < other.words.size() ? other.words[i] : 0;
    if (a != b) return false;
  }
  return true;
}

void DepRecord::merge(const DepRecord& other) {
  reads.merge(other.reads);
  item_levels |= other.item_levels;
  item_fields |= other.item_fields;
  index_levels |= other.index_levels;
  scoped_slot |= other.scoped_slot;
  marked_read |= other.marked_read;
  opaque |= other.opaque;
}

}  // namespace runner::plan_index
