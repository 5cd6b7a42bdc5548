#pragma once
// The filter hook the host installs into the kernel: a list of filter
// primitives, with their colours still to resolve, built into the filter
// graph the host lowering encodes (`svg_filter::encode_filter_graph`).
//
// Input: one `FilterHookPrimitive` per primitive, in evaluation order. Each
// is the graph's own primitive record (`svg_filter::FilterPrimitive`, its
// kind numbered as the graph numbers kinds) plus the colour that primitive
// paints with, as a style colour or the current colour: the flood colour of
// a flood, the shadow colour of a drop shadow, the light colour of a lighting
// primitive. Colours resolve for the appearance asked for; a primitive
// without a colour to resolve keeps the numbers it carries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kernel/style/color.h"
#include "kernel/svg/filter_records.h"
#include "svg-filter/filter.h"

namespace kernel::svg {

struct FilterHookPrimitive {
  svg_filter::FilterPrimitive primitive;
  // The primitive's colour: the current colour when `current_colour` is set,
  // else `colour` when given, else none (its own numbers stand).
  std::optional<style::Color> colour;
  bool current_colour = false;
  // Multiplies the resolved colour's alpha (flood and shadow opacity).
  float opacity = 1;
};

// A list holds 1 to this many primitives.
inline constexpr std::size_t kMaxHookPrimitives = 4096;

struct FilterHookResult {
  // The primitives as built; the region is left to the caller, which knows
  // the element's filter region (the list carries none).
  svg_filter::FilterGraph graph;
  std::uint32_t count = 0;
  // How far the graph's output reaches beyond its input: in px and in pixel
  // steps; both none when the reach is unbounded (a tile, a wrapping
  // convolution, a non-finite outset).
  std::optional<double> outset;
  std::optional<std::uint32_t> steps;
};

// Adds one primitive to the graph being built. Fails, leaving the graph as
// it was, for a kind outside the graph's kinds, an input naming no earlier
// result (or an unknown tag), a colour matrix, component transfer or
// lighting primitive without its record, or a light or transfer function of
// an unknown kind. A lighting primitive's specular exponent is brought into
// 1..128.
bool build_filter_primitive(svg_filter::FilterGraph& graph, const FilterHookPrimitive& input,
                            const FilterColourContext& colours, bool dark);

// The hook: none when the list holds no primitive or more than 4096, when no
// primitive is a blend (kind 7), or when a primitive fails to build.
std::optional<FilterHookResult> svg_filter_hook(std::span<const FilterHookPrimitive> primitives,
                                                const FilterColourContext& colours, bool dark);

}  // namespace kernel::svg
