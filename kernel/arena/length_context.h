#pragma once
// The record against which a node's lengths resolve to pixels: the style
// library's resolution environment (viewport, container, font sizes, safe
// area, segments, custom properties, observed insets) and what the kernel
// adds for layout: the snapping switches, the safe-area padding default and
// the variables that make an expression depend on its basis.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/style/resolve.h"

namespace kernel::arena {

// Four f32 insets: top, right, bottom, left.
struct EdgeInsets {
  float top = 0, right = 0, bottom = 0, left = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct ContextVariable {
  std::shared_ptr<const std::string> name;  // "--" included
  std::uint8_t flags = 0;                   // bit 0: makes an expression depend on its basis
};

struct LengthContext {
  style::ResolveEnv env;
  // The bar override found for the node's enclosing bar: kind 0 none, 1 the
  // shared record held here, 2 the base context's own.
  std::uint64_t bar_override_kind = 0;
  std::shared_ptr<const void> bar_override;
  std::vector<ContextVariable> variables;
  // Device-pixel snapping of border widths: on when `device_pixel_snap` is
  // 1, at `device_scale` device pixels per px.
  std::uint32_t device_pixel_snap = 0;
  float device_scale = 1;
  std::optional<EdgeInsets> default_safe_area_padding;
  float root_basis = 1;
  // Character-cell snapping: borders, and lengths (vertical to 16 px,
  // horizontal to 8 px).
  std::uint8_t cell_mode_borders = 0;
  std::uint8_t cell_mode_lengths = 0;

  bool is_flagged_variable(std::string_view name) const {
    for (const ContextVariable& v : variables)
      if (v.name && *v.name == name) return (v.flags & 1) != 0;
    return false;
  }
};

}  // namespace kernel::arena
