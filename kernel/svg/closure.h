#pragma once
// What an SVG drawing depends on beyond its own subtree: the nodes its
// `href`s and its paint, mask, clip, filter and marker references reach, and
// whether a drawing holds a node that blends. The blending answer is built
// once per commit for the whole arena and then looked up per node.

#include <cstdint>
#include <unordered_set>

#include "kernel/arena/arena.h"

namespace kernel::svg {

using ReferenceClosure = std::unordered_set<std::uint32_t>;

// The external ids reachable from the node with this external id (itself
// included when it is live).
ReferenceClosure svg_reference_closure(arena::Arena& arena, std::uint32_t external_id);

// The SVG nodes that belong to a drawing in which some node blends.
class SvgBlendingIndex {
 public:
  // Walks every Svg node's closure once.
  static SvgBlendingIndex build(arena::Arena& arena);
  // True for an SVG node (Svg or an SVG element kind) in the closure of a
  // drawing whose closure holds a node with a mix_blend_mode other than normal.
  bool uses_blending(const arena::Arena& arena, std::uint32_t slot) const;

 private:
  std::unordered_set<std::uint32_t> blended_;  // external ids
};

// One node's answer without an index; a commit that asks for many nodes
// builds the index once instead.
bool svg_uses_blending(arena::Arena& arena, std::uint32_t slot);

}  // namespace kernel::svg
