// Inherited change propagation: when inherited values change at a node,
// restyle every descendant that takes the changed properties from its
// ancestors, and no other node. Also the smaller operations around it:
// restyling a control whose text style changed, refreshing a control whose
// font changed, and scheduling symbol images to be rendered again.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/style/value.h"

namespace kernel::chrome {

// The side effects restyling collects for the caller; the restyle of one
// node is the document's, this code only passes the record on.
struct RestyleOutput {
  bool symbol_images = false;
};

// The document's side of restyling, and the engine call the control
// restyle makes.
class RestyleHost {
 public:
  virtual ~RestyleHost() = default;
  // Restyles one node for the given properties.
  virtual void restyle_node_properties(arena::Arena& arena, std::uint32_t slot, const style::PropertySet& pass,
                                       RestyleOutput& out) = 0;
  // Marks the node's engine node dirty; the engine's answer.
  virtual float mark_engine_node_dirty(arena::Arena& arena, std::uint32_t slot) = 0;
};

// A node the host measures (it has a measurement entry) is measured again
// with `key` and the host takes the answer; the arena is held busy
// meanwhile, so a callback that calls back into the kernel is refused.
void measure_again(arena::Arena& arena, std::uint32_t slot, float key);

// Changed-node list: (slot, generation) in restyle order.
using ChangedNodes = std::vector<arena::NodeHandle>;

void propagate_inherited_change(arena::Arena& arena, RestyleHost& host, std::uint32_t slot,
                                const style::PropertySet& change, ChangedNodes& changed, RestyleOutput& out);
void restyle_control_text(arena::Arena& arena, RestyleHost& host, std::uint32_t slot, ChangedNodes& changed,
                          RestyleOutput& out);
void refresh_control_font(arena::Arena& arena, RestyleHost& host, std::uint32_t slot, ChangedNodes& changed);

// For an Image whose image source begins with "symbol:", the rest.
std::optional<std::string_view> symbol_image_name(const arena::Arena& arena, std::uint32_t slot);
void mark_symbol_image(arena::Arena& arena, std::uint32_t slot, RestyleOutput& out);

}  // namespace kernel::chrome
