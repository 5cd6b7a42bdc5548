#pragma once
// Change detection over values: whether a freshly computed value differs from
// the one kept, and how an old and a new list line up.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "plan/value.h"

namespace runner {

// Same tag and same bits: numbers by their pattern, shared parts by address,
// inline texts by all their bytes. Never looks inside a shared block.
bool values_identical(const plan::Value& a, const plan::Value& b);

// The change-detecting equality: identical values are the same; texts by
// content; options, lists and records element by element; numbers only by
// their bits (0 and -0 differ, an unchanged NaN does not).
bool same_value(const plan::Value& a, const plan::Value& b);

struct ListAlignment {
  std::uint64_t prefix = 0;
  std::uint64_t suffix = 0;
  // One entry per element of the new list's middle part: the index in the old
  // list of the identical element it was lined up with, or none.
  std::vector<std::optional<std::uint64_t>> matches;
};

// A greedy alignment with one element of look-ahead on each side, by identity.
ListAlignment align_value_lists(std::span<const plan::Value> old_list,
                                std::span<const plan::Value> new_list);

}  // namespace runner
