#pragma once
// What the viewport keeps of the root node's computed layout style: the
// leading scalar fields (everything before the shared block of rarely set
// fields) and the record's two trailing flag bytes.

#include <cstdint>

#include "kernel/arena/layout_style.h"

namespace runner {

struct RootStyleFacts {
  std::uint32_t aspect_ratio_present = 0;
  float aspect_ratio = 0;
  kernel::arena::CompactLength inset[4];
  kernel::arena::CompactLength size[2];
  kernel::arena::CompactLength min_size[2];
  kernel::arena::CompactLength max_size[2];
  kernel::arena::CompactLength margin[4];
  kernel::arena::CompactLength padding[4];
  kernel::arena::CompactLength border[4];
  kernel::arena::CompactLength gap[2];
  kernel::arena::CompactLength flex_basis;
  // The trailing bytes: the position and whether the node is measured with
  // its children.
  kernel::arena::EnginePosition position = kernel::arena::EnginePosition::Relative;
  std::uint8_t measured_with_children = 0;
  friend bool operator==(const RootStyleFacts&, const RootStyleFacts&) = default;
};

RootStyleFacts root_style_facts(const kernel::arena::LayoutStyle& root_style);

}  // namespace runner
