#pragma once
// Instance keys of scene items: an element outside every copy is keyed by its
// external id; an element reached through `use`, marker or pattern copies by
// a key derived from the chain of copies, below 2^50 with bit 49 set, so it
// never equals an external id and a double holds it exactly. Within one
// scene build the same chain always gives the same key.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/chrome/path_geometry.h"

namespace kernel::svg {

inline constexpr std::uint64_t kCopyKeyBit = std::uint64_t{1} << 49;

// SipHash-1-3 with a zero key over parent then id, each 8 bytes little-endian.
std::uint64_t instance_pair_hash(std::uint64_t parent, std::uint64_t id);

class InstanceKeys {
 public:
  // The ids of the copies being expanded, outermost first.
  std::vector<std::uint64_t> instance_stack;

  std::uint64_t instance_key(std::uint32_t external_id);
  std::uint64_t key_pair(std::uint64_t parent, std::uint64_t id);
  // The same, with the hash given (a collision moves on to the next free key).
  std::uint64_t key_pair_with_hash(std::uint64_t parent, std::uint64_t id, std::uint64_t hash);

 private:
  struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const {
      return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
    }
  };
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t, PairHash> pairs_;
  std::unordered_set<std::uint64_t> issued_;
};

struct SceneRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const SceneRect&, const SceneRect&) = default;
};
// The bounds of the rectangle's four corners mapped by m; a NaN coordinate
// gives way to a number.
SceneRect transformed_bounds(const SceneRect& r, const kernel::chrome::Transform2D& m);

}  // namespace kernel::svg
