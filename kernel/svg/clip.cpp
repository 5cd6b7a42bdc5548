// Clip paths of SVG elements: a path given in the style, or the shapes of a
// `clipPath` element.

#include <cmath>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/clip.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/style/parser.h"
#include "kernel/svg/scene.h"
#include "kernel/svg/style.h"
#include "kernel/svg/style_text.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;
using arena::NodeKind;
using kernel::chrome::Path;

const SvgClipPath* stored_clip(const style::StyleRecord& s) {
  const auto v = style::computed_property_value(s.style, prop::clip_path);
  if (!v.ref) return nullptr;
  const auto* external = std::get_if<style::ExternalValue>(v.ref);
  if (!external) return nullptr;
  const auto* value = dynamic_cast<const SvgClipPathValue*>(external->as<style::ExternalGrammar::ClipPath>());
  return value ? &value->clip : nullptr;
}

bool is_shape(NodeKind k) {
  return static_cast<std::uint8_t>(k) >= static_cast<std::uint8_t>(NodeKind::SvgPath) &&
         static_cast<std::uint8_t>(k) <= static_cast<std::uint8_t>(NodeKind::SvgEllipse);
}

bool usable_box(const std::optional<SceneRect>& box) { return box && box->width > 0 && box->height > 0; }

std::optional<std::uint32_t> referenced_slot(SceneBuilder& b, std::uint32_t from_slot, std::string_view id) {
  const auto target = kernel::chrome::resolve_id_reference(b.arena, b.arena.external_id_of(from_slot), id);
  if (!target) return std::nullopt;
  const auto h = b.arena.handle_of_external_id(*target);
  if (!h || !b.arena.handle_is_valid(*h)) return std::nullopt;
  return h->slot;
}

Transform2D translation(float x, float y) { return Transform2D{1, 0, 0, 1, x, y}; }

}  // namespace

bool has_clip_path(const style::StyleRecord& style) { return stored_clip(style) != nullptr; }

std::optional<SceneClip> build_clip(SceneBuilder& b, std::uint32_t slot, const std::optional<SceneRect>& box, float vw,
                                    float vh, int depth) {
  if (b.failed() || !b.arena.is_live(slot)) return std::nullopt;
  const SvgClipPath* clip = stored_clip(b.arena.style_of(slot));
  if (!clip) return std::nullopt;

  if (const auto* shape = std::get_if<motion::ClipValue>(clip)) {
    if (shape->kind == motion::ClipKind::None) return std::nullopt;
    if (shape->kind != motion::ClipKind::Path &&
        !(shape->kind == motion::ClipKind::Polygon && shape->points.empty())) {
      b.note = kBasicShapeClipNote;
      return std::nullopt;
    }
    if (!usable_box(box)) return SceneClip{};
    const auto canonical = kernel::chrome::canonical_clip(*shape);
    if (!canonical) return SceneClip{};
    Path moved = kernel::chrome::transform_path(kernel::chrome::clip_path_commands(canonical->segments),
                                                translation(box->x, box->y));
    if (moved.empty()) return SceneClip{};
    SceneClip out;
    out.shapes.push_back(ClipShape{std::move(moved), canonical->fill_rule});
    return out;
  }

  const std::string& id = std::get<std::string>(*clip);
  const auto target = referenced_slot(b, slot, id);
  if (!target || b.arena.kind_of(*target) != NodeKind::SvgClipPath || depth >= kMaxClipDepth) return std::nullopt;

  Transform2D units;
  if (arena::attribute_text(b.arena.attributes_of(*target), kernel::attributes::key::clipPathUnits) ==
      std::optional<std::string_view>("objectBoundingBox")) {
    if (!usable_box(box)) return SceneClip{};
    units = Transform2D{box->width, 0, 0, box->height, box->x, box->y};
  }
  const style::StyleRecord clip_style = clone_style_record(b.arena.style_of(*target));
  const Transform2D clip_transform =
      multiply(own_transform_matrix(b, *target, clip_style, vw, vh).value_or(Transform2D{}), units);
  const style::StyleRecord context = kernel::chrome::resolved_style(b.arena, *target, kernel::chrome::inherited_set());

  SceneClip out;
  std::vector<std::uint32_t> ids;
  for (std::uint32_t child : b.arena.raw_children_of(*target))
    if (b.arena.is_live(child)) ids.push_back(b.arena.external_id_of(child));
  for (std::uint32_t child_id : ids) {
    if (b.failed() || !b.limits.charge_units(kElementUnits)) return std::nullopt;
    const auto h = b.arena.handle_of_external_id(child_id);
    if (!h || !b.arena.handle_is_valid(*h)) continue;
    const std::uint32_t child = h->slot;
    const style::StyleRecord child_style =
        derive_svg_style(b.arena.style_of(child), b.arena.attributes_of(child), context);
    if (keyword_of(child_style, prop::display) == "none" || keyword_of(child_style, prop::visibility) != "visible")
      continue;
    std::uint32_t shape_slot = child;
    style::StyleRecord shape_style = child_style;
    Transform2D offset;
    const NodeKind kind = b.arena.kind_of(child);
    if (kind == NodeKind::SvgUse) {
      const auto href = arena::attribute_text(b.arena.attributes_of(child), kernel::attributes::key::href);
      if (!href || !href->starts_with('#')) continue;
      const auto shape = referenced_slot(b, child, href->substr(1));
      if (!shape || !is_shape(b.arena.kind_of(*shape))) continue;
      shape_slot = *shape;
      shape_style = derive_svg_style(b.arena.style_of(*shape), b.arena.attributes_of(*shape), child_style);
      offset = multiply(translation(resolve_svg_length(child_style, prop::x, vw).value_or(0),
                                    resolve_svg_length(child_style, prop::y, vh).value_or(0)),
                        own_transform_matrix(b, *shape, shape_style, vw, vh).value_or(Transform2D{}));
    } else if (!is_shape(kind)) {
      continue;
    }
    const auto outline = shape_outline(b, shape_slot, shape_style, vw, vh);
    if (b.failed()) return std::nullopt;
    if (!outline) continue;
    const Transform2D total =
        multiply(multiply(clip_transform, own_transform_matrix(b, child, child_style, vw, vh).value_or(Transform2D{})),
                 offset);
    out.shapes.push_back(ClipShape{kernel::chrome::transform_path(outline->commands, total),
                                   static_cast<std::uint8_t>(keyword_of(shape_style, prop::clip_rule) == "evenodd")});
  }
  if (auto nested = build_clip(b, *target, box, vw, vh, depth + 1))
    out.nested = std::make_shared<const SceneClip>(std::move(*nested));
  if (b.failed()) return std::nullopt;
  return out;
}

}  // namespace kernel::svg
