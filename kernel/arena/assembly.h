#pragma once
// The complete layout style of one node: the lowering of its computed style,
// then what the style sheet alone does not say (square and natural sizes,
// form controls, replaced content, popovers, host regions, grouped and list
// rows, desktop menus, web-view zoom, right-to-left mirroring, semantic tag
// defaults, table parts).

#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/arena/layout_style.h"

namespace kernel::arena {

// Where the caller places the node; width mode -1 is no placement.
struct PlacementContext {
  std::int32_t width_mode = -1;
  float width = 0, second_width = 0;
  std::int32_t height_mode = 0;
  float height = 0, second_height = 0;
  std::uint8_t side_map[4] = {0, 1, 2, 3};
};
// The bar's own placement, or the aspect-fit guide's, or none.
PlacementContext placement_context_of(const Arena& arena, std::uint32_t slot);

LayoutStyle build_node_layout_style(const Arena& arena, std::uint32_t slot,
                                    const PlacementContext& placement);
// The node's layout style with its own placement context.
LayoutStyle control_defaults_for(const Arena& arena, std::uint32_t slot);

}  // namespace kernel::arena
