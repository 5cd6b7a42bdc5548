#include "kernel/svg/scene.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/fault.h"

#include "kernel/arena/lengths.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/style/keywords.h"
#include "kernel/style/parser.h"
#include "kernel/svg/style.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;
using arena::NodeKind;

std::string_view keyword_of(const style::StyleRecord& s, style::PropertyId p) {
  return style::computed_property_value(s.style, p).keyword;
}

std::uint8_t keyword_byte(const style::StyleRecord& s, style::PropertyId p) {
  return style::parse_keyword(p, keyword_of(s, p));
}

std::string_view visibility_word(double v) {
  if (v == 1) return "hidden";
  if (v == 2) return "collapse";
  return "visible";
}

void set_text(style::StyleRecord& s, style::PropertyId p, std::string_view text) {
  if (!style::parse_style_value(s, p, style::StyleInput::text(text)))
    base::internal_fault("a keyword the style table lists parses");
}

bool renders(NodeKind k) {
  switch (k) {
    case NodeKind::SvgGroup:
    case NodeKind::SvgViewport:
    case NodeKind::SvgUse:
    case NodeKind::SvgText:
    case NodeKind::SvgPath:
    case NodeKind::SvgPolyline:
    case NodeKind::SvgPolygon:
    case NodeKind::SvgCircle:
    case NodeKind::SvgLine:
    case NodeKind::SvgRect:
    case NodeKind::SvgEllipse:
      return true;
    default:
      return false;
  }
}

bool is_shape(NodeKind k) {
  const auto v = static_cast<std::uint8_t>(k);
  return v >= static_cast<std::uint8_t>(NodeKind::SvgPath) && v <= static_cast<std::uint8_t>(NodeKind::SvgEllipse);
}

// The visibility the node inherits: the nearest node, itself first, with a
// running visibility motion or a declared visibility decides.
std::string_view effective_visibility(const arena::Arena& a, const MotionSampler& motion, std::uint32_t slot) {
  std::optional<std::uint32_t> at = slot;
  for (std::uint32_t steps = 0; at && a.is_live(*at) && steps <= a.live_count(); ++steps) {
    if (auto v = finite_motion(motion, *at, a.generation_of(*at), MotionKind::Visibility)) return visibility_word((*v)[0]);
    const style::StyleRecord& s = a.style_of(*at);
    if (s.declared.has(prop::visibility)) return keyword_of(s, prop::visibility);
    at = a.parent_of(*at);
  }
  return "visible";
}

TransformInputs transform_inputs(const SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& s) {
  TransformInputs in;
  const auto v = style::computed_property_value(s.style, prop::transform);
  if (v.ref)
    if (const auto* list = std::get_if<style::TransformList>(v.ref))
      for (const style::TransformItem& item : list->items)
        in.matrix = multiply(in.matrix, kernel::chrome::svg_transform_matrix(item));
  const std::uint32_t gen = b.arena.generation_of(slot);
  in.translate_motion = finite_motion(b.motion, slot, gen, MotionKind::Translate);
  in.rotate_motion = finite_motion(b.motion, slot, gen, MotionKind::Rotate);
  in.scale_motion = finite_motion(b.motion, slot, gen, MotionKind::Scale);
  in.animated_matrix = b.motion.animated_transform(slot, gen);
  return in;
}

}  // namespace

std::optional<std::array<double, 4>> finite_motion(const MotionSampler& motion, std::uint32_t slot,
                                                   std::uint32_t generation, MotionKind kind) {
  auto v = motion.current_value(slot, generation, kind);
  if (!v) return std::nullopt;
  for (double x : *v)
    if (!std::isfinite(x)) return std::nullopt;
  return v;
}

void apply_motion_overlay(const SceneBuilder& b, std::uint32_t slot, style::StyleRecord& s) {
  const std::uint32_t gen = b.arena.generation_of(slot);
  if (s.declared.has(prop::stroke_dashoffset))
    if (auto v = finite_motion(b.motion, slot, gen, MotionKind::DashOffset))
      (void)style::parse_style_value(s, prop::stroke_dashoffset, style::StyleInput::number((*v)[0]));
  if (auto v = finite_motion(b.motion, slot, gen, MotionKind::Visibility))
    set_text(s, prop::visibility, visibility_word((*v)[0]));
}

style::StyleRecord scene_root_style(const SceneBuilder& b, std::uint32_t slot) {
  style::StyleRecord root = kernel::chrome::resolved_style(b.arena, slot, kernel::chrome::inherited_set());
  set_text(root, prop::visibility, effective_visibility(b.arena, b.motion, slot));
  apply_motion_overlay(b, slot, root);
  return root;
}

Scene build_svg_scene(const arena::Arena& a, arena::NodeHandle svg, SceneRect rect, const MotionSampler& motion,
                      bool dark_appearance) {
  Scene scene;
  scene.rect = rect;
  if (!a.handle_is_valid(svg)) return scene;
  const std::uint32_t slot = svg.slot;
  const arena::AttributeList& attrs = a.attributes_of(slot);

  std::optional<ViewBox> view_box;
  if (auto vb = arena::parse_view_box_attribute(attrs)) view_box = ViewBox{vb->min_x, vb->min_y, vb->width, vb->height};
  const std::string_view aspect =
      arena::attribute_text(attrs, kernel::attributes::key::preserveAspectRatio).value_or(std::string_view{});
  scene.view_box = view_box_transform(view_box, aspect, rect.width, rect.height);

  const style::StyleRecord& own = a.style_of(slot);
  scene.clips = keyword_of(own, prop::overflow_x) != "visible" || keyword_of(own, prop::overflow_y) != "visible";

  SceneBuilder b(a, motion, dark_appearance);
  const style::StyleRecord root = scene_root_style(b, slot);
  if (scene.view_box) {
    const float vw = view_box ? view_box->width : rect.width;
    const float vh = view_box ? view_box->height : rect.height;
    scene.items = build_child_items(b, slot, root, *scene.view_box, vw, vh);
  }
  scene.note = b.note;
  scene.error = b.limits.error;
  if (scene.error) scene.items.clear();
  return scene;
}

std::vector<SceneItem> build_child_items(SceneBuilder& b, std::uint32_t parent_slot,
                                         const style::StyleRecord& parent_style, const Transform2D& parent_world,
                                         float viewport_width, float viewport_height) {
  std::vector<SceneItem> items;
  if (!b.arena.is_live(parent_slot)) return items;
  // The parent's list as it stands: ids are looked up again, dead ones skipped.
  std::vector<std::uint32_t> ids;
  for (std::uint32_t child : b.arena.raw_children_of(parent_slot))
    if (b.arena.is_live(child)) ids.push_back(b.arena.external_id_of(child));
  for (std::uint32_t id : ids) {
    if (b.failed()) break;
    const auto handle = b.arena.handle_of_external_id(id);
    if (!handle || !b.arena.handle_is_valid(*handle)) continue;
    if (b.arena.kind_of(handle->slot) == NodeKind::SvgForeignObject) b.note = kForeignObjectNote;
    if (auto item = build_scene_item(b, handle->slot, parent_style, parent_world, viewport_width, viewport_height))
      items.push_back(std::move(*item));
  }
  return items;
}

std::optional<SceneItem> build_scene_item(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& parent_style,
                                          const Transform2D& parent_world, float viewport_width,
                                          float viewport_height) {
  if (b.failed() || !b.arena.is_live(slot)) return std::nullopt;
  if (!b.limits.charge_units(kElementUnits)) return std::nullopt;
  const NodeKind kind = b.arena.kind_of(slot);
  if (!renders(kind)) return std::nullopt;

  style::StyleRecord s = derive_svg_style(b.arena.style_of(slot), b.arena.attributes_of(slot), parent_style);
  if (keyword_of(s, prop::display) == "none") return std::nullopt;
  apply_motion_overlay(b, slot, s);

  SceneItem item;
  item.slot = slot;
  item.generation = b.arena.generation_of(slot);
  item.external_id = b.arena.external_id_of(slot);
  double opacity = style::computed_property_value(s.style, prop::opacity).number;
  if (auto v = finite_motion(b.motion, slot, item.generation, MotionKind::Opacity)) opacity = (*v)[0];
  item.opacity = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
  if (std::isnan(opacity)) item.opacity = 1;

  ReferenceGeometry geometry;
  geometry.viewport_width = viewport_width;
  geometry.viewport_height = viewport_height;
  item.transform = element_transform(transform_inputs(b, slot, s), geometry);
  item.world = item.transform.present ? multiply(parent_world, compose_element_transform(item.transform)) : parent_world;

  switch (kind) {
    case NodeKind::SvgGroup:
      item.content = GroupContent{build_child_items(b, slot, s, item.world, viewport_width, viewport_height)};
      break;
    default:
      // Shapes, text, nested viewports and `use` copies have their own
      // builders; until one answers, the element draws nothing.
      return std::nullopt;
  }
  if (b.failed()) return std::nullopt;

  if (!is_shape(kind) && keyword_of(s, prop::pointer_events) == "bounding-box")
    item.cursor = keyword_byte(s, prop::cursor);
  item.instance_key = b.keys.instance_key(item.external_id);
  item.isolation = keyword_byte(s, prop::isolation);
  item.blend = keyword_byte(s, prop::mix_blend_mode);
  item.is_copy = kind == NodeKind::SvgUse;
  return item;
}

namespace {

std::string number(double v) { return fmt::format("{:g}", v); }

std::string matrix_text(const Transform2D& m) {
  return fmt::format("[{} {} {} {} {} {}]", number(m.a), number(m.b), number(m.c), number(m.d), number(m.e),
                     number(m.f));
}

void describe_items(const std::vector<SceneItem>& items, int depth, std::string& out) {
  for (const SceneItem& item : items) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    const bool group = std::holds_alternative<GroupContent>(item.content);
    out += group ? "group" : "viewport";
    out += fmt::format(" #{} key={} world={}", item.external_id, item.instance_key, matrix_text(item.world));
    if (item.transform.present) out += " own=" + matrix_text(compose_element_transform(item.transform));
    if (item.opacity != 1) out += " opacity=" + number(item.opacity);
    if (item.isolation != 0) out += fmt::format(" isolation={}", item.isolation);
    if (item.blend != 0) out += fmt::format(" blend={}", item.blend);
    if (item.cursor != kNoCursor) out += fmt::format(" cursor={}", item.cursor);
    if (item.is_copy) out += " copy";
    if (const auto* v = std::get_if<ViewportContent>(&item.content)) {
      out += fmt::format(" rect=[{} {} {} {}]", number(v->rect.x), number(v->rect.y), number(v->rect.width),
                         number(v->rect.height));
      out += v->view_box ? " view_box=" + matrix_text(*v->view_box) : std::string(" view_box=none");
      if (v->clips) out += " clips";
    }
    out += '\n';
    if (group)
      describe_items(std::get<GroupContent>(item.content).children, depth + 1, out);
    else
      describe_items(std::get<ViewportContent>(item.content).children, depth + 1, out);
  }
}

}  // namespace

std::string describe_scene(const Scene& scene) {
  std::string out = fmt::format("scene rect=[{} {} {} {}]", number(scene.rect.x), number(scene.rect.y),
                                number(scene.rect.width), number(scene.rect.height));
  out += scene.view_box ? " view_box=" + matrix_text(*scene.view_box) : std::string(" view_box=none");
  if (scene.clips) out += " clips";
  if (scene.error) out += fmt::format(" error={}", static_cast<int>(*scene.error));
  if (scene.note) out += fmt::format(" note=\"{}\"", *scene.note);
  out += '\n';
  describe_items(scene.items, 1, out);
  return out;
}

}  // namespace kernel::svg
