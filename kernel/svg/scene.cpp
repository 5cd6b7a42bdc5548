#include "kernel/svg/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "base/fault.h"

#include "kernel/arena/colors.h"
#include "kernel/arena/lengths.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/style/keywords.h"
#include "kernel/style/parser.h"
#include "kernel/svg/filter.h"
#include "kernel/svg/filter_records.h"
#include "kernel/svg/paint.h"
#include "kernel/svg/style.h"
#include "kernel/svg/style_text.h"
#include "motion/color.h"
#include "motion/style/readers.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;
using arena::NodeKind;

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

// A length against its percentage basis; none for auto and for what the
// scene cannot resolve.
std::optional<float> resolve_length(const style::StyleRecord& s, style::PropertyId p, float basis) {
  const auto v = style::computed_property_value(s.style, p);
  if (v.tag != style::StyleValue::Tag::Length) return std::nullopt;
  return resolve_against(v.length, basis);
}

float non_negative(float v) { return v > 0 ? v : 0; }  // NaN too becomes 0

Transform2D translation(float x, float y) { return Transform2D{1, 0, 0, 1, x, y}; }

// The viewport an element establishes at `rect`, with its view box, its
// clipping and its children.
ViewportContent viewport_content(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style, SceneRect rect,
                                 const Transform2D& parent_world) {
  ViewportContent out;
  out.rect = rect;
  const arena::AttributeList& attrs = b.arena.attributes_of(slot);
  std::optional<ViewBox> view_box;
  if (auto vb = arena::parse_view_box_attribute(attrs)) view_box = ViewBox{vb->min_x, vb->min_y, vb->width, vb->height};
  const std::string_view aspect =
      arena::attribute_text(attrs, kernel::attributes::key::preserveAspectRatio).value_or(std::string_view{});
  if (auto t = view_box_transform(view_box, aspect, rect.width, rect.height)) {
    t->e += rect.x;
    t->f += rect.y;
    out.view_box = t;
  }
  out.clips = keyword_of(style, prop::overflow_x) != "visible" || keyword_of(style, prop::overflow_y) != "visible";
  if (out.view_box) {
    const float w = view_box ? view_box->width : rect.width;
    const float h = view_box ? view_box->height : rect.height;
    out.children = build_child_items(b, slot, style, multiply(parent_world, *out.view_box), w, h);
  }
  return out;
}

}  // namespace

std::optional<float> resolve_svg_length(const style::StyleRecord& s, style::PropertyId p, float basis) {
  return resolve_length(s, p, basis);
}

std::optional<float> resolve_against(const style::StyleLength& l, float basis) {
  float out;
  switch (l.tag) {
    case style::LengthTag::Px:
      out = l.value;
      break;
    case style::LengthTag::Percent:
      out = l.value / 100 * basis;
      break;
    case style::LengthTag::PercentPx:
      out = l.value / 100 * basis + l.value2;
      break;
    default:
      return std::nullopt;
  }
  if (!std::isfinite(out)) return std::nullopt;
  return out;
}

SceneRect viewport_rect(const style::StyleRecord& s, float vw, float vh) {
  return SceneRect{resolve_length(s, prop::x, vw).value_or(0), resolve_length(s, prop::y, vh).value_or(0),
                   non_negative(resolve_length(s, prop::width, vw).value_or(vw)),
                   non_negative(resolve_length(s, prop::height, vh).value_or(vh))};
}

SceneRect use_viewport_placement(const style::StyleRecord& first, const style::StyleRecord& second, float vw,
                                 float vh) {
  SceneRect r;
  r.x = resolve_length(first, prop::x, vw).value_or(0) + resolve_length(second, prop::x, vw).value_or(0);
  r.y = resolve_length(first, prop::y, vh).value_or(0) + resolve_length(second, prop::y, vh).value_or(0);
  r.width = non_negative(resolve_length(first, prop::width, vw).or_else([&] {
    return resolve_length(second, prop::width, vw);
  }).value_or(vw));
  r.height = non_negative(resolve_length(first, prop::height, vh).or_else([&] {
    return resolve_length(second, prop::height, vh);
  }).value_or(vh));
  return r;
}

std::optional<std::uint32_t> resolve_use_target(SceneBuilder& b, std::uint32_t use_slot) {
  if (!b.arena.is_live(use_slot)) return std::nullopt;
  const auto href = arena::attribute_text(b.arena.attributes_of(use_slot), kernel::attributes::key::href);
  if (!href || !href->starts_with('#')) return std::nullopt;
  const auto target_id =
      kernel::chrome::resolve_id_reference(b.arena, b.arena.external_id_of(use_slot), href->substr(1));
  if (!target_id) return std::nullopt;
  const auto handle = b.arena.handle_of_external_id(*target_id);
  if (!handle || !b.arena.handle_is_valid(*handle)) return std::nullopt;
  const auto& stack = b.keys.instance_stack;
  if (std::find(stack.begin(), stack.end(), std::uint64_t{*target_id}) != stack.end()) return std::nullopt;
  if (stack.size() > kMaxCopyDepth) return std::nullopt;
  std::optional<std::uint32_t> at = use_slot;
  for (std::uint32_t steps = 0; at && steps <= b.arena.live_count(); ++steps) {
    if (*at == handle->slot) return std::nullopt;
    at = b.arena.parent_of(*at);
  }
  return handle->slot;
}

ViewportContent build_nested_viewport(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                      const Transform2D& parent_world, float vw, float vh) {
  return viewport_content(b, slot, style, viewport_rect(style, vw, vh), parent_world);
}

std::optional<SceneContent> build_use_instance(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                               const Transform2D& parent_world, float vw, float vh) {
  const auto target = resolve_use_target(b, slot);
  if (!target) return std::nullopt;
  const float x = resolve_length(style, prop::x, vw).value_or(0);
  const float y = resolve_length(style, prop::y, vh).value_or(0);
  auto& stack = b.keys.instance_stack;
  stack.push_back(b.arena.external_id_of(slot));
  struct Pop {
    std::vector<std::uint64_t>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{stack};

  const NodeKind kind = b.arena.kind_of(*target);
  if (kind == NodeKind::Svg || kind == NodeKind::SvgViewport || kind == NodeKind::SvgSymbol) {
    const style::StyleRecord target_style =
        derive_svg_style(b.arena.style_of(*target), b.arena.attributes_of(*target), style);
    const SceneRect rect = use_viewport_placement(style, target_style, vw, vh);
    return SceneContent{viewport_content(b, *target, target_style, rect, parent_world)};
  }
  std::vector<SceneItem> children;
  if (auto item = build_scene_item(b, *target, style, multiply(parent_world, translation(x, y)), vw, vh))
    children.push_back(std::move(*item));
  if (x == 0 && y == 0) return SceneContent{GroupContent{std::move(children)}};
  ViewportContent v;
  v.children = std::move(children);
  v.view_box = translation(x, y);
  return SceneContent{std::move(v)};
}

namespace {

ElementTransform own_element_transform(const SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& s,
                                       float vw, float vh) {
  ReferenceGeometry geometry;
  geometry.viewport_width = vw;
  geometry.viewport_height = vh;
  return element_transform(transform_inputs(b, slot, s), geometry);
}

bool has_box(NodeKind k) { return renders(k); }

std::uint32_t float_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The union of two boxes; a NaN edge gives way to a number.
SceneRect unite(const SceneRect& a, const SceneRect& b) {
  const float left = std::fmin(a.x, b.x), top = std::fmin(a.y, b.y);
  const float right = std::fmax(a.x + a.width, b.x + b.width), bottom = std::fmax(a.y + a.height, b.y + b.height);
  return SceneRect{left, top, right - left, bottom - top};
}

std::optional<SceneRect> compute_box(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& s, float vw,
                                     float vh) {
  const NodeKind kind = b.arena.kind_of(slot);
  switch (kind) {
    case NodeKind::SvgGroup: {
      std::optional<SceneRect> box;
      std::vector<std::uint32_t> ids;
      for (std::uint32_t child : b.arena.raw_children_of(slot))
        if (b.arena.is_live(child)) ids.push_back(b.arena.external_id_of(child));
      for (std::uint32_t id : ids) {
        if (b.failed() || !b.limits.charge_units(kElementUnits)) return std::nullopt;
        const auto h = b.arena.handle_of_external_id(id);
        if (!h || !b.arena.handle_is_valid(*h) || !has_box(b.arena.kind_of(h->slot))) continue;
        const style::StyleRecord cs =
            derive_svg_style(b.arena.style_of(h->slot), b.arena.attributes_of(h->slot), s);
        if (keyword_of(cs, prop::display) == "none") continue;
        auto child = object_bounding_box(b, h->slot, cs, vw, vh);
        if (b.failed()) return std::nullopt;
        if (!child) continue;
        if (auto m = own_transform_matrix(b, h->slot, cs, vw, vh)) child = transformed_bounds(*child, *m);
        box = box ? unite(*box, *child) : *child;
      }
      return box;
    }
    case NodeKind::SvgViewport:
      return viewport_rect(s, vw, vh);
    case NodeKind::SvgUse: {
      if (b.failed() || !b.limits.charge_units(kElementUnits)) return std::nullopt;
      const auto target = resolve_use_target(b, slot);
      if (!target) return std::nullopt;
      const NodeKind tk = b.arena.kind_of(*target);
      const style::StyleRecord ts = derive_svg_style(b.arena.style_of(*target), b.arena.attributes_of(*target), s);
      if (tk == NodeKind::Svg || tk == NodeKind::SvgViewport || tk == NodeKind::SvgSymbol)
        return use_viewport_placement(s, ts, vw, vh);
      if (keyword_of(ts, prop::display) == "none") return std::nullopt;
      std::optional<SceneRect> box;
      std::optional<Transform2D> m;
      {
        auto& stack = b.keys.instance_stack;
        stack.push_back(b.arena.external_id_of(slot));
        struct Pop {
          std::vector<std::uint64_t>& stack;
          ~Pop() { stack.pop_back(); }
        } pop{stack};
        box = object_bounding_box(b, *target, ts, vw, vh);
        m = own_transform_matrix(b, *target, ts, vw, vh);
      }
      if (!box) return std::nullopt;
      if (m) box = transformed_bounds(*box, *m);
      box->x += resolve_length(s, prop::x, vw).value_or(0);
      box->y += resolve_length(s, prop::y, vh).value_or(0);
      return box;
    }
    default: {
      if (!is_shape(kind)) return std::nullopt;  // text has no outline here
      const auto outline = shape_outline(b, slot, s, vw, vh);
      if (!outline) return std::nullopt;
      const auto bounds = kernel::chrome::path_bounds(outline->commands);
      if (!bounds) return std::nullopt;
      return SceneRect{bounds->x, bounds->y, bounds->width, bounds->height};
    }
  }
}

}  // namespace

std::optional<Transform2D> own_transform_matrix(const SceneBuilder& b, std::uint32_t slot,
                                                const style::StyleRecord& style, float vw, float vh) {
  const ElementTransform t = own_element_transform(b, slot, style, vw, vh);
  if (!t.present) return std::nullopt;
  return compose_element_transform(t);
}

std::optional<SceneRect> object_bounding_box(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                             float vw, float vh) {
  if (b.failed() || !b.arena.is_live(slot) || !has_box(b.arena.kind_of(slot))) return std::nullopt;
  if (b.depth >= kMaxSceneDepth) {
    b.note = kTooDeepNote;
    return std::nullopt;
  }
  const SceneBuilder::BoxKey key{b.keys.instance_key(b.arena.external_id_of(slot)), float_bits(vw), float_bits(vh)};
  if (auto it = b.boxes.find(key); it != b.boxes.end()) return it->second;
  ++b.depth;
  auto box = compute_box(b, slot, style, vw, vh);
  --b.depth;
  if (!b.failed()) b.boxes[key] = box;
  return box;
}

std::optional<std::array<double, 4>> finite_motion(const MotionSampler& motion, std::uint32_t slot,
                                                   std::uint32_t generation, MotionKind kind) {
  auto v = motion.current_value(slot, generation, kind);
  if (!v) return std::nullopt;
  for (double x : *v)
    if (!std::isfinite(x)) return std::nullopt;
  return v;
}

namespace {

// The animated property kinds the node's transitions name; "all" names
// every kind.
std::vector<std::uint8_t> transitioned_kinds(const style::StyleRecord& own) {
  std::vector<std::uint8_t> kinds;
  const auto v = style::computed_property_value(own.style, prop::transition);
  const auto* external = v.ref ? std::get_if<style::ExternalValue>(v.ref) : nullptr;
  const auto* list = external ? dynamic_cast<const motion::style::TransitionListStyleValue*>(
                                    external->as<style::ExternalGrammar::Transitions>())
                              : nullptr;
  if (!list) return kinds;
  for (const motion::TransitionSpec& t : list->list) kinds.push_back(t.property);
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  return kinds;
}

bool names_kind(const std::vector<std::uint8_t>& kinds, MotionKind kind) {
  return std::binary_search(kinds.begin(), kinds.end(), static_cast<std::uint8_t>(kind)) ||
         std::binary_search(kinds.begin(), kinds.end(), motion::kAllProperties);
}

}  // namespace

void apply_motion_overlay(const SceneBuilder& b, std::uint32_t slot, style::StyleRecord& s) {
  const std::uint32_t gen = b.arena.generation_of(slot);
  const std::vector<std::uint8_t> kinds = transitioned_kinds(b.arena.style_of(slot));
  const auto overlays = [&](style::PropertyId p, MotionKind kind) { return s.declared.has(p) || names_kind(kinds, kind); };
  // Running colours arrive premultiplied in sRGB; they replace a declared
  // colour or paint with a plain colour.
  constexpr std::pair<MotionKind, style::PropertyId> kColours[] = {
      {MotionKind::Color, prop::text_color}, {MotionKind::Fill, prop::fill}, {MotionKind::Stroke, prop::stroke}};
  for (const auto& [kind, property] : kColours) {
    if (!overlays(property, kind)) continue;
    if (auto v = finite_motion(b.motion, slot, gen, kind)) {
      const std::uint32_t rgba = motion::color_to_rgba8(motion::MotionColor{(*v)[0], (*v)[1], (*v)[2], (*v)[3], false});
      (void)style::parse_style_value(s, property,
                                     style::StyleInput::text(fmt::format("#{:02x}{:02x}{:02x}{:02x}", rgba & 0xff,
                                                                         (rgba >> 8) & 0xff, (rgba >> 16) & 0xff,
                                                                         rgba >> 24)));
    }
  }
  if (overlays(prop::stroke_dashoffset, MotionKind::DashOffset))
    if (auto v = finite_motion(b.motion, slot, gen, MotionKind::DashOffset))
      (void)style::parse_style_value(s, prop::stroke_dashoffset, style::StyleInput::number((*v)[0]));
  if (auto items = b.motion.animated_filter(slot, gen)) {
    const style::Color current = style::computed_property_value(s.style, prop::text_color).color;
    const FilterColourContext colours{arena::resolve_color_rgba(current, false),
                                      arena::resolve_color_rgba(current, true)};
    auto value = std::make_shared<SvgFilterListValue>();
    value->items = filter_functions_of(*items, colours);
    std::string text = kernel::chrome::filter_list_css(value->items, false);
    style::write_field(s.style, prop::filter) = style::ExternalValue{std::move(value), std::move(text)};
  }
  if (auto v = finite_motion(b.motion, slot, gen, MotionKind::Visibility))
    set_text(s, prop::visibility, visibility_word((*v)[0]));
}

style::StyleRecord scene_root_style(const SceneBuilder& b, std::uint32_t slot) {
  style::StyleRecord root = kernel::chrome::resolved_style(b.arena, slot, kernel::chrome::inherited_set());
  set_text(root, prop::visibility, effective_visibility(b.arena, b.motion, slot));
  apply_motion_overlay(b, slot, root);
  return root;
}

Scene build_svg_scene(arena::Arena& a, arena::NodeHandle svg, SceneRect rect, const MotionSampler& motion,
                      bool dark_appearance, const SvgTextLayout* text_layout) {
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
  b.text_layout = text_layout;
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
  if (b.depth >= kMaxSceneDepth) {
    b.note = kTooDeepNote;
    return std::nullopt;
  }
  struct Nesting {
    std::uint32_t& depth;
    explicit Nesting(std::uint32_t& d) : depth(d) { ++depth; }
    ~Nesting() { --depth; }
  } nesting(b.depth);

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

  item.transform = own_element_transform(b, slot, s, viewport_width, viewport_height);
  item.world = item.transform.present ? multiply(parent_world, compose_element_transform(item.transform)) : parent_world;

  switch (kind) {
    case NodeKind::SvgGroup:
      item.content = GroupContent{build_child_items(b, slot, s, item.world, viewport_width, viewport_height)};
      break;
    case NodeKind::SvgViewport:
      item.content = build_nested_viewport(b, slot, s, item.world, viewport_width, viewport_height);
      break;
    case NodeKind::SvgPath:
    case NodeKind::SvgPolyline:
    case NodeKind::SvgPolygon:
    case NodeKind::SvgCircle:
    case NodeKind::SvgLine:
    case NodeKind::SvgRect:
    case NodeKind::SvgEllipse: {
      auto shape = build_scene_shape(b, slot, s, viewport_width, viewport_height, item.world);
      if (!shape) return std::nullopt;
      if (kind == NodeKind::SvgPath || kind == NodeKind::SvgPolyline || kind == NodeKind::SvgPolygon ||
          kind == NodeKind::SvgLine)
        shape->markers =
            build_markers(b, slot, s, shape->outline.commands, viewport_width, viewport_height, item.world);
      item.content = std::move(*shape);
      break;
    }
    case NodeKind::SvgText: {
      auto chunks = build_text_content(b, slot, s, viewport_width, viewport_height);
      if (!chunks) return std::nullopt;
      const std::uint64_t units = count_text_chars(*chunks) * kElementUnits + chunks->size() * kElementUnits;
      if (!b.limits.charge_units(units)) return std::nullopt;
      item.content = TextContent{std::move(*chunks)};
      break;
    }
    case NodeKind::SvgUse: {
      auto content = build_use_instance(b, slot, s, item.world, viewport_width, viewport_height);
      if (!content) return std::nullopt;
      item.content = std::move(*content);
      break;
    }
    default:
      // Shapes, text, nested viewports and `use` copies have their own
      // builders; until one answers, the element draws nothing.
      return std::nullopt;
  }
  if (b.failed()) return std::nullopt;

  const auto element_box = [&]() -> std::optional<SceneRect> {
    if (const auto* shape = std::get_if<ShapeContent>(&item.content)) {
      if (auto bounds = kernel::chrome::path_bounds(shape->outline.commands))
        return SceneRect{bounds->x, bounds->y, bounds->width, bounds->height};
      return std::nullopt;
    }
    return object_bounding_box(b, slot, s, viewport_width, viewport_height);
  };
  if (has_clip_path(b.arena.style_of(slot))) {
    if (auto clip = build_clip(b, slot, element_box(), viewport_width, viewport_height, 0))
      item.clip = std::make_shared<const SceneClip>(std::move(*clip));
    if (b.failed()) return std::nullopt;
  }
  if (mask_reference(b.arena.style_of(slot))) {
    auto mask = build_mask(b, slot, element_box(), viewport_width, viewport_height, item.world);
    if (b.failed()) return std::nullopt;
    if (mask) {
      if (!charge_offscreen_surface(b.limits, item.world, mask->region.width, mask->region.height, 8))
        return std::nullopt;
      item.mask = std::make_shared<const SceneMask>(std::move(*mask));
    }
  }
  {
    // A stroked shape's filter bounds reach half the stroke beyond its path.
    float outset = 0;
    if (is_shape(kind)) {
      const auto paint = style::computed_property_value(s.style, prop::stroke);
      const auto* stroke = paint.ref ? std::get_if<style::Paint>(paint.ref) : nullptr;
      const double width = style::computed_property_value(s.style, prop::stroke_width).number;
      if (stroke && stroke->tag != style::Paint::None && width > 0) outset = static_cast<float>(width / 2);
    }
    const auto filter = build_filter_chain(b, slot, s, element_box(), viewport_width, viewport_height, outset);
    if (b.failed()) return std::nullopt;
    if (filter) {
      if (!check_filter_limits(b.limits, *filter, item.world.a, item.world.b, item.world.c, item.world.d))
        return std::nullopt;
      item.filter = std::make_shared<const SceneFilter>(std::move(*filter));
    }
  }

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

void describe_items(const std::vector<SceneItem>& items, int depth, std::string& out);

}  // namespace

std::string describe_path(const kernel::chrome::Path& path) {
  std::string out;
  for (const auto& c : path) {
    if (!out.empty()) out += ' ';
    switch (c.kind) {
      case kernel::chrome::PathCommand::MoveTo:
        out += fmt::format("M{},{}", number(c.p1.x), number(c.p1.y));
        break;
      case kernel::chrome::PathCommand::LineTo:
        out += fmt::format("L{},{}", number(c.p1.x), number(c.p1.y));
        break;
      case kernel::chrome::PathCommand::CubicTo:
        out += fmt::format("C{},{} {},{} {},{}", number(c.p1.x), number(c.p1.y), number(c.p2.x), number(c.p2.y),
                           number(c.p3.x), number(c.p3.y));
        break;
      case kernel::chrome::PathCommand::Close:
        out += 'Z';
        break;
    }
  }
  return out;
}

namespace {

void describe_items(const std::vector<SceneItem>& items, int depth, std::string& out) {
  for (const SceneItem& item : items) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    const bool group = std::holds_alternative<GroupContent>(item.content);
    const auto* shape = std::get_if<ShapeContent>(&item.content);
    const auto* text = std::get_if<TextContent>(&item.content);
    out += group ? "group" : shape ? "shape" : text ? "text" : "viewport";
    out += fmt::format(" #{} key={} world={}", item.external_id, item.instance_key, matrix_text(item.world));
    if (item.transform.present) out += " own=" + matrix_text(compose_element_transform(item.transform));
    if (item.opacity != 1) out += " opacity=" + number(item.opacity);
    if (item.isolation != 0) out += fmt::format(" isolation={}", item.isolation);
    if (item.blend != 0) out += fmt::format(" blend={}", item.blend);
    if (item.cursor != kNoCursor) out += fmt::format(" cursor={}", item.cursor);
    if (item.is_copy) out += " copy";
    for (const SceneClip* clip = item.clip.get(); clip; clip = clip->nested.get()) {
      out += " clip(";
      for (std::size_t i = 0; i < clip->shapes.size(); ++i) {
        if (i) out += "; ";
        out += describe_path(clip->shapes[i].path);
        if (clip->shapes[i].clip_rule) out += " evenodd";
      }
      out += ')';
    }
    if (const auto* v = std::get_if<ViewportContent>(&item.content)) {
      out += fmt::format(" rect=[{} {} {} {}]", number(v->rect.x), number(v->rect.y), number(v->rect.width),
                         number(v->rect.height));
      out += v->view_box ? " view_box=" + matrix_text(*v->view_box) : std::string(" view_box=none");
      if (v->clips) out += " clips";
    }
    if (shape) {
      out += " path=";
      out += describe_path(shape->outline.commands);
      if (const auto& c = shape->outline.circle)
        out += fmt::format(" circle=[{} {} {}]", number(c->cx), number(c->cy), number(c->r));
      // Paints are written where they differ from an unstyled shape's.
      const ResolvedPaint& fill = shape->fill;
      const bool plain_fill = fill.paints() && !fill.server && !fill.pattern && fill.opacity == 1 &&
                              arena::resolve_color_rgba(*fill.color, false) == 0x000000ff;
      if (!plain_fill) out += " fill=" + describe_paint(fill);
      if (shape->stroke.paints() || shape->has_stroke)
        out += " stroke=" + describe_paint(shape->stroke) + " width=" + number(shape->stroke_width);
      if (!shape->dashes.empty()) {
        out += " dashes=[";
        for (std::size_t i = 0; i < shape->dashes.size(); ++i) out += (i ? " " : "") + number(shape->dashes[i]);
        out += "] offset=" + number(shape->dash_offset);
      }
      if (!shape->visible) out += " hidden";
    }
    if (text)
      for (const TextChunk& chunk : text->chunks) {
        out += fmt::format(" chunk({},{}", number(chunk.x.value_or(0)), number(chunk.y.value_or(0)));
        for (const TextRun& run : chunk.runs) out += fmt::format(" \"{}\"", run.text);
        out += ')';
      }
    if (const SceneMask* m = item.mask.get()) {
      out += fmt::format(" mask=[{} {} {} {}]{}", number(m->region.x), number(m->region.y), number(m->region.width),
                         number(m->region.height), m->luminance ? "" : " alpha");
    }
    if (const SceneFilter* f = item.filter.get())
      out += fmt::format(" filter=[{} {} {} {}]", number(f->region.x), number(f->region.y), number(f->region.width),
                         number(f->region.height));
    out += '\n';
    if (item.filter) out += describe_filter(*item.filter, depth + 1);
    if (item.mask) describe_items(item.mask->content, depth + 2, out);
    if (shape) {
      for (const ResolvedPaint* p : {&shape->fill, &shape->stroke})
        if (p->pattern) describe_items(p->pattern->content, depth + 2, out);
      describe_items(shape->markers, depth + 1, out);
    }
    if (group)
      describe_items(std::get<GroupContent>(item.content).children, depth + 1, out);
    else if (std::holds_alternative<ViewportContent>(item.content))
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
