#pragma once
// The painted colours of a node's border sides, with inset sides shaded
// after resolving role and named colours through the arena's colour map.

#include <array>

#include "kernel/style/computed.h"

namespace kernel::chrome {

// `style` is the node's style block, or null for a node without one (the
// shared default style is read then).
std::array<style::Color, 4> node_border_colors(const style::ComputedStyle* style, const style::Color& current);

}  // namespace kernel::chrome
