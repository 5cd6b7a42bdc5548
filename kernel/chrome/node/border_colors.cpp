#include "kernel/chrome/node/border_colors.h"

#include "kernel/arena/colors.h"
#include "kernel/chrome/control_values.h"

namespace kernel::chrome {

namespace {

ResolvedRgba8 resolve_with_roles(const style::Color& color) {
  arena::ColorPair pair = arena::color_pair_of(color);
  return {pair.kind, pair.first, pair.second};
}

}  // namespace

std::array<style::Color, 4> node_border_colors(const style::ComputedStyle* style, const style::Color& current) {
  static const style::ComputedStyle kDefault{};
  return inset_border_colors(style ? *style : kDefault, current, resolve_with_roles);
}

}  // namespace kernel::chrome
