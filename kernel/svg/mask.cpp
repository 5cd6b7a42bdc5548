// Masks of SVG elements.

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/style/parser.h"
#include "kernel/svg/scene.h"
#include "kernel/svg/style.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;
using arena::NodeKind;

bool usable_box(const std::optional<SceneRect>& box) { return box && box->width > 0 && box->height > 0; }

std::optional<float> declared_length(const style::StyleRecord& s, style::PropertyId p, float reference) {
  return own_declared_value(s, p, 0).and_then([&](int) { return resolve_svg_length(s, p, reference); });
}

}  // namespace

std::optional<std::string_view> mask_reference(const style::StyleRecord& style) {
  const auto v = style::computed_property_value(style.style, prop::svg_mask);
  if (!v.ref) return std::nullopt;
  const auto* m = std::get_if<style::MarkerRef>(v.ref);
  if (!m || m->none || m->id.empty()) return std::nullopt;
  return std::string_view(m->id);
}

std::optional<SceneMask> build_mask(SceneBuilder& b, std::uint32_t slot, const std::optional<SceneRect>& box, float vw,
                                    float vh, const Transform2D& element_world) {
  if (b.failed() || !b.arena.is_live(slot)) return std::nullopt;
  const auto id = mask_reference(b.arena.style_of(slot));
  if (!id) return std::nullopt;
  const auto target_id = kernel::chrome::resolve_id_reference(b.arena, b.arena.external_id_of(slot), *id);
  if (!target_id) return std::nullopt;
  const auto h = b.arena.handle_of_external_id(*target_id);
  if (!h || !b.arena.handle_is_valid(*h) || b.arena.kind_of(h->slot) != NodeKind::SvgMask) return std::nullopt;
  const std::uint32_t mask = h->slot;

  const SceneMask empty;
  auto& stack = b.keys.instance_stack;
  if (std::find(stack.begin(), stack.end(), std::uint64_t{*target_id}) != stack.end() ||
      stack.size() > kMaxCopyDepth)
    return empty;

  const arena::AttributeList& attrs = b.arena.attributes_of(mask);
  const bool user_units = arena::attribute_text(attrs, kernel::attributes::key::maskUnits) ==
                          std::optional<std::string_view>("userSpaceOnUse");
  const bool box_content = arena::attribute_text(attrs, kernel::attributes::key::maskContentUnits) ==
                           std::optional<std::string_view>("objectBoundingBox");

  const style::StyleRecord& stored = b.arena.style_of(mask);
  const float rw = user_units ? vw : 1, rh = user_units ? vh : 1;
  SceneRect region{declared_length(stored, prop::x, rw).value_or(static_cast<float>(-0.1 * rw)),
                   declared_length(stored, prop::y, rh).value_or(static_cast<float>(-0.1 * rh)),
                   declared_length(stored, prop::width, rw).value_or(static_cast<float>(1.2 * rw)),
                   declared_length(stored, prop::height, rh).value_or(static_cast<float>(1.2 * rh))};
  if (!user_units) {
    if (!usable_box(box)) return empty;
    region = SceneRect{box->x + region.x * box->width, box->y + region.y * box->height, region.width * box->width,
                       region.height * box->height};
  }
  if (!(region.width > 0) || !(region.height > 0)) return empty;

  Transform2D content_transform;
  if (box_content) {
    if (!usable_box(box)) return empty;
    content_transform = Transform2D{box->width, 0, 0, box->height, box->x, box->y};
  }

  // The content inherits from the mask element's own ancestors, not from
  // the masked element.
  const style::StyleRecord context = kernel::chrome::resolved_style(b.arena, mask, svg_inherited_properties());

  SceneItem item;
  item.world = multiply(element_world, content_transform);
  if (!(content_transform == Transform2D{})) {
    item.transform.present = true;
    item.transform.box_width = item.transform.box_height = 0;
    item.transform.matrix = content_transform;
  }
  stack.push_back(std::uint64_t{b.arena.external_id_of(slot)} | kMaskedElementBit);
  stack.push_back(*target_id);
  item.content = GroupContent{build_child_items(b, mask, context, item.world, vw, vh)};
  item.instance_key = b.keys.instance_key(*target_id);
  stack.pop_back();
  stack.pop_back();
  if (b.failed()) return std::nullopt;

  item.slot = mask;
  item.generation = b.arena.generation_of(mask);
  item.external_id = *target_id;
  item.is_copy = true;
  SceneMask out;
  out.content.push_back(std::move(item));
  out.region = region;
  out.luminance = style::computed_property_value(stored.style, prop::mask_type).keyword != "alpha";
  return out;
}

}  // namespace kernel::svg
