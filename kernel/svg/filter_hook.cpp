#include "kernel/svg/filter_hook.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "kernel/arena/colors.h"

namespace kernel::svg {
namespace {

using svg_filter::FilterRef;
using svg_filter::PrimitiveKind;
using svg_filter::RefTag;

// Whether a reference read at position `at` names something available
// there: the source, an unavailable input, or an earlier result.
bool valid_ref(FilterRef r, std::size_t at) {
  switch (r.tag) {
    case RefTag::SourceGraphic:
    case RefTag::SourceAlpha:
    case RefTag::Unavailable:
      return true;
    case RefTag::Result:
      return r.index < at;
  }
  return false;
}

template <typename T>
bool holds(const svg_filter::FilterPrimitive& p) {
  return std::holds_alternative<T>(p.record);
}

bool valid_record(const svg_filter::FilterPrimitive& p) {
  switch (p.kind) {
    case PrimitiveKind::ColorMatrix:
      return holds<svg_filter::MatrixTail>(p);
    case PrimitiveKind::ComponentTransfer: {
      const auto* fs = std::get_if<svg_filter::TransferFunctions>(&p.record);
      return fs && std::all_of(fs->begin(), fs->end(), [](const svg_filter::TransferFunction& f) {
               return static_cast<std::uint8_t>(f.kind) <= static_cast<std::uint8_t>(svg_filter::TransferFunction::Kind::Gamma);
             });
    }
    case PrimitiveKind::Lighting: {
      const auto* l = std::get_if<svg_filter::LightingRecord>(&p.record);
      return l && static_cast<std::uint8_t>(l->light.kind) <= static_cast<std::uint8_t>(svg_filter::LightSource::Kind::Spot);
    }
    default:
      return true;
  }
}

std::array<float, 4> rgba_floats(std::uint32_t rgba, float opacity) {
  const float alpha = std::isnan(opacity) ? 1.f : std::clamp(opacity, 0.f, 1.f);
  return {static_cast<float>((rgba >> 24) & 0xff) / 255.f, static_cast<float>((rgba >> 16) & 0xff) / 255.f,
          static_cast<float>((rgba >> 8) & 0xff) / 255.f, static_cast<float>(rgba & 0xff) / 255.f * alpha};
}

std::optional<std::uint32_t> resolved_colour(const FilterHookPrimitive& input, const FilterColourContext& colours,
                                             bool dark) {
  if (input.current_colour) return dark ? colours.current_dark : colours.current_light;
  if (input.colour) return arena::resolve_color_rgba(*input.colour, dark);
  return std::nullopt;
}

}  // namespace

bool build_filter_primitive(svg_filter::FilterGraph& graph, const FilterHookPrimitive& input,
                            const FilterColourContext& colours, bool dark) {
  const svg_filter::FilterPrimitive& p = input.primitive;
  const std::size_t at = graph.primitives.size();
  if (static_cast<unsigned>(p.kind) >= svg_filter::kPrimitiveKindCount) return false;
  if (!valid_ref(p.in, at) || !valid_ref(p.in2, at)) return false;
  if (!std::all_of(p.merge.begin(), p.merge.end(), [&](FilterRef r) { return valid_ref(r, at); })) return false;
  if (!valid_record(p)) return false;

  svg_filter::FilterPrimitive built = p;
  const std::optional<std::uint32_t> rgba = resolved_colour(input, colours, dark);
  switch (built.kind) {
    case PrimitiveKind::Flood:
      if (rgba) built.numbers = rgba_floats(*rgba, input.opacity);
      break;
    case PrimitiveKind::DropShadow:
      if (rgba) built.more = rgba_floats(*rgba, input.opacity);
      break;
    case PrimitiveKind::Lighting: {
      auto& l = std::get<svg_filter::LightingRecord>(built.record);
      l.specular_exponent = std::isnan(l.specular_exponent) ? 1.f : std::clamp(l.specular_exponent, 1.f, 128.f);
      if (rgba) {
        const auto c = rgba_floats(*rgba, 1);
        l.red = c[0];
        l.green = c[1];
        l.blue = c[2];
      }
      break;
    }
    default:
      break;  // no colour to paint with
  }
  graph.primitives.push_back(std::move(built));
  return true;
}

std::optional<FilterHookResult> svg_filter_hook(std::span<const FilterHookPrimitive> primitives,
                                                const FilterColourContext& colours, bool dark) {
  if (primitives.empty() || primitives.size() > kMaxHookPrimitives) return std::nullopt;
  if (std::none_of(primitives.begin(), primitives.end(),
                   [](const FilterHookPrimitive& p) { return p.primitive.kind == PrimitiveKind::Blend; }))
    return std::nullopt;
  FilterHookResult result;
  result.graph.primitives.reserve(primitives.size());
  for (const FilterHookPrimitive& p : primitives)
    if (!build_filter_primitive(result.graph, p, colours, dark)) return std::nullopt;
  result.count = static_cast<std::uint32_t>(result.graph.primitives.size());
  if (const auto reach = svg_filter::filter_reach(result.graph.primitives)) {
    result.outset = reach->outset;
    result.steps = reach->steps;
  }
  return result;
}

}  // namespace kernel::svg
