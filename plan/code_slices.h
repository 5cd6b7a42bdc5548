#pragma once
// The code slices (offset, length) already met during one pass over a plan.
// Validation and the function analysis handle every distinct slice once; a
// plan of the shipped size holds some ten thousand code fields, so this is a
// flat open-addressing table of 64-bit keys rather than a tree of nodes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plan/plan.h"

namespace plan {

class CodeSliceSet {
 public:
  // Sized for about `expected` insertions; grows past them.
  explicit CodeSliceSet(std::size_t expected);

  // Adds `slice`; false when it was there already.
  bool insert(CodeRange slice);

 private:
  void grow();

  std::vector<std::uint64_t> slots_;
  int bits_ = 0;  // slots_.size() == 1 << bits_
  std::size_t used_ = 0;
  // The key of the slice (0xFFFFFFFF, 0xFFFFFFFF) marks empty slots; that
  // slice itself is kept aside.
  bool has_marker_key_ = false;
};

// The number of code fields of a plan, the function bodies not included.
std::size_t code_field_count(const Plan& plan);

}  // namespace plan
