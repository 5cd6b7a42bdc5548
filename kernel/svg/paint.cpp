#include "kernel/svg/paint.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kernel/arena/colors.h"
#include "kernel/arena/lengths.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/style/keywords.h"
#include "kernel/style/parser.h"
#include "kernel/style/transform.h"
#include "kernel/svg/dashes.h"
#include "kernel/svg/style.h"
#include "num/decimal.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;
namespace key = kernel::attributes::key;
using arena::NodeKind;

const style::Paint* paint_of(const style::StyleRecord& s, style::PropertyId p) {
  const auto v = style::computed_property_value(s.style, p);
  return v.ref ? std::get_if<style::Paint>(v.ref) : nullptr;
}

style::Color current_colour(const style::StyleRecord& s) {
  return style::computed_property_value(s.style, prop::text_color).color;
}

float clamp01(float v) { return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f); }

// The live node an id reference names from the element, as a slot.
std::optional<std::uint32_t> referenced_slot(arena::Arena& a, std::uint32_t referrer, std::string_view id) {
  const auto target = kernel::chrome::resolve_id_reference(a, referrer, id);
  if (!target) return std::nullopt;
  const auto h = a.handle_of_external_id(*target);
  if (!h || !a.handle_is_valid(*h)) return std::nullopt;
  return h->slot;
}

bool is_gradient(NodeKind k) { return k == NodeKind::SvgLinearGradient || k == NodeKind::SvgRadialGradient; }

// The `href` template chain from `first`: each next element named by the
// last one's "#id", of an accepted kind, not yet in the chain.
template <class Accept>
std::vector<std::uint32_t> template_chain(arena::Arena& a, std::uint32_t first, Accept accept) {
  std::vector<std::uint32_t> chain{first};
  while (chain.size() < kMaxTemplateChain) {
    const auto href = arena::attribute_text(a.attributes_of(chain.back()), key::href);
    if (!href || !href->starts_with('#')) break;
    const auto next = referenced_slot(a, a.external_id_of(chain.back()), href->substr(1));
    if (!next || !accept(a.kind_of(*next)) || std::find(chain.begin(), chain.end(), *next) != chain.end()) break;
    chain.push_back(*next);
  }
  return chain;
}

std::vector<std::uint32_t> live_child_slots(const arena::Arena& a, std::uint32_t slot) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t id : kernel::chrome::child_external_ids(a, slot)) {
    const auto h = a.handle_of_external_id(id);
    if (h && a.handle_is_valid(*h)) out.push_back(h->slot);
  }
  return out;
}

Transform2D transform_list_matrix(std::optional<std::string_view> text) {
  Transform2D m;
  if (!text) return m;
  const auto list = style::parse_transform_list(*text);
  if (!list) return m;
  for (const style::TransformItem& item : list->items) m = multiply(m, kernel::chrome::svg_transform_matrix(item));
  return m;
}

style::StyleLength length_value(const style::StyleRecord* s, style::PropertyId p) {
  static const style::ComputedStyle kDefaults;
  return style::computed_property_value(s ? s->style : kDefaults, p).length;
}

// A radial length from the first chain element whose own style declares it.
float radial_length(const arena::Arena& a, const std::vector<std::uint32_t>& chain, style::PropertyId p,
                    style::StyleLength (*read)(const style::StyleRecord*), float base) {
  for (std::uint32_t slot : chain) {
    const style::StyleRecord& s = a.style_of(slot);
    if (!s.declared.has(p)) continue;
    return resolve_against(read(&s), base).value_or(base * 0.5f);
  }
  return base * 0.5f;
}

ResolvedPaint nothing() { return ResolvedPaint{}; }

ResolvedPaint colour(style::Color c, float opacity) {
  ResolvedPaint out;
  out.color = c;
  out.opacity = opacity;
  return out;
}

ResolvedPaint fallback_of(const PaintContext& ctx, const style::Paint& paint, float opacity) {
  switch (paint.fallback) {
    case style::Paint::FallbackCurrent:
      return colour(current_colour(ctx.style), opacity);
    case style::Paint::FallbackColor:
      return colour(paint.color, opacity);
    default:
      return nothing();
  }
}

// The gradient outcome turned into a paint, charging the gradient's stops
// and, for shapes, the surface it is drawn on.
ResolvedPaint from_gradient(const PaintContext& ctx, const style::Paint& paint, GradientOutcome outcome,
                            bool charge_surface, bool stroking, float opacity) {
  if (auto* solid = std::get_if<SolidPaint>(&outcome)) return colour(solid->color, opacity * solid->opacity);
  if (std::holds_alternative<PaintsNothing>(outcome)) return nothing();
  if (std::holds_alternative<NotAGradient>(outcome)) return fallback_of(ctx, paint, opacity);
  auto& server = std::get<GradientServer>(outcome);
  if (!ctx.budget.charge_units(server.stops.size())) return nothing();
  if (charge_surface) {
    std::optional<Rect> box;
    if (ctx.box) box = Rect{ctx.box->x, ctx.box->y, ctx.box->width, ctx.box->height};
    const Rect r = paint_bounds(box, ctx.stroke_outset, stroking);
    if (!charge_offscreen_surface(ctx.budget, ctx.transform, r.width, r.height, 4)) return nothing();
  }
  ResolvedPaint out = colour(current_colour(ctx.style), opacity);
  out.server = std::make_shared<const GradientServer>(std::move(server));
  return out;
}

}  // namespace

style::StyleLength gradient_cx_value(const style::StyleRecord* s) { return length_value(s, prop::cx); }
style::StyleLength gradient_cy_value(const style::StyleRecord* s) { return length_value(s, prop::cy); }
style::StyleLength gradient_r_value(const style::StyleRecord* s) { return length_value(s, prop::r); }

std::optional<std::string_view> gradient_chain_attribute(const arena::Arena& a, const std::vector<std::uint32_t>& chain,
                                                         arena::AttributeKey k) {
  for (std::uint32_t slot : chain)
    if (auto v = arena::attribute_text(a.attributes_of(slot), k)) return v;
  return std::nullopt;
}

GradientOutcome resolve_gradient(arena::Arena& a, std::uint32_t referrer, std::string_view reference,
                                 const std::optional<SceneRect>& box, float vw, float vh) {
  const auto target = referenced_slot(a, referrer, reference);
  if (!target || !is_gradient(a.kind_of(*target))) return NotAGradient{};
  const std::vector<std::uint32_t> chain = template_chain(a, *target, is_gradient);
  const bool user_space = gradient_user_space(gradient_chain_attribute(a, chain, key::gradientUnits));

  std::vector<std::uint32_t> stop_slots;
  for (std::uint32_t slot : chain) {
    for (std::uint32_t child : live_child_slots(a, slot))
      if (a.kind_of(child) == NodeKind::SvgStop) stop_slots.push_back(child);
    if (!stop_slots.empty()) break;
  }
  if (stop_slots.empty()) return PaintsNothing{};
  std::vector<std::optional<std::string_view>> offset_texts;
  for (std::uint32_t stop : stop_slots) offset_texts.push_back(arena::attribute_text(a.attributes_of(stop), key::offset));
  const std::vector<float> offsets = normalise_stop_offsets(offset_texts);
  std::vector<GradientStop> stops;
  for (std::size_t i = 0; i < stop_slots.size(); ++i) {
    const style::StyleRecord s = kernel::chrome::resolved_style(a, stop_slots[i], svg_inherited_properties());
    GradientStop stop;
    stop.offset = offsets[i];
    const style::Paint* c = paint_of(s, prop::stop_color);
    stop.color = c && c->tag == style::Paint::CurrentColor ? current_colour(s)
                 : c && c->tag == style::Paint::Colour    ? c->color
                                                          : style::Color::from_rgba(0x000000ff);
    stop.opacity = clamp01(number_of(s, prop::stop_opacity));
    stops.push_back(stop);
  }
  if (stops.size() == 1) return SolidPaint{stops[0].color, stops[0].opacity};

  GradientBases bases;
  Transform2D mapping;
  if (!user_space) {
    if (!box) return PaintsNothing{};
    if (!(box->width > 0) || !(box->height > 0)) return NotAGradient{};
    mapping = Transform2D{box->width, 0, 0, box->height, box->x, box->y};
  } else {
    bases = user_space_bases(vw, vh);
  }
  GradientServer g;
  g.kind = a.kind_of(chain.front()) == NodeKind::SvgRadialGradient ? GradientKind::Radial : GradientKind::Linear;
  const auto attr = [&](arena::AttributeKey k) { return gradient_chain_attribute(a, chain, k); };
  if (g.kind == GradientKind::Linear) {
    const auto l = linear_geometry(attr(key::x1), attr(key::y1), attr(key::x2), attr(key::y2), bases);
    g.geometry = {l[0], l[1], l[2], l[3], 0, 0};
  } else {
    const float cx = radial_length(a, chain, prop::cx, gradient_cx_value, bases.width);
    const float cy = radial_length(a, chain, prop::cy, gradient_cy_value, bases.height);
    const float r = radial_length(a, chain, prop::r, gradient_r_value, bases.diagonal);
    const auto f = focal_geometry(attr(key::fx), attr(key::fy), attr(key::fr), cx, cy, bases);
    g.geometry = {cx, cy, r, f[0], f[1], f[2]};
  }
  g.transform = multiply(mapping, transform_list_matrix(attr(key::gradientTransform)));
  g.spread = spread_method_of(attr(key::spreadMethod));
  if (paints_as_last_stop(g.kind == GradientKind::Radial, g.geometry, g.spread))
    return SolidPaint{stops.back().color, stops.back().opacity};
  g.stops = std::move(stops);
  return g;
}

namespace {

// A paint naming no server: nothing, the current colour or a colour; none
// for a reference.
std::optional<ResolvedPaint> plain_paint(const PaintContext& ctx, const style::Paint& paint, float opacity) {
  switch (paint.tag) {
    case style::Paint::None:
      return nothing();
    case style::Paint::CurrentColor:
      return colour(current_colour(ctx.style), opacity);
    case style::Paint::Colour:
      return colour(paint.color, opacity);
    case style::Paint::Reference:
      break;
  }
  return std::nullopt;
}

}  // namespace

namespace {

template <class Drawn>
void set_paint_flags(Drawn& out, const style::StyleRecord& s, const style::Paint& fill, const style::Paint& stroke) {
  out.has_fill = fill.tag != style::Paint::None;
  out.has_stroke = stroke.tag != style::Paint::None;
  out.stroke_linecap = keyword_byte(s, prop::stroke_linecap);
  out.stroke_linejoin = keyword_byte(s, prop::stroke_linejoin);
  out.pointer_events = keyword_byte(s, prop::pointer_events);
  out.cursor = keyword_byte(s, prop::cursor);
}

}  // namespace

void take_paint_flags(ShapeContent& shape, const style::StyleRecord& s, const style::Paint& fill,
                      const style::Paint& stroke) {
  set_paint_flags(shape, s, fill, stroke);
}

void take_paint_flags(TextRun& run, const style::StyleRecord& s, const style::Paint& fill, const style::Paint& stroke) {
  set_paint_flags(run, s, fill, stroke);
}

ResolvedPaint resolve_shape_paint(const PaintContext& ctx, const style::Paint& paint, PatternSlot pattern, bool stroking,
                                  float opacity) {
  if (ctx.hidden) return nothing();
  opacity = clamp01(opacity);
  if (std::holds_alternative<EmptyPattern>(pattern)) return nothing();
  if (auto* tile = std::get_if<PatternTile>(&pattern)) {
    ResolvedPaint out = colour(current_colour(ctx.style), opacity);
    out.pattern = std::make_shared<const PatternTile>(std::move(*tile));
    return out;
  }
  if (auto plain = plain_paint(ctx, paint, opacity)) return std::move(*plain);
  return from_gradient(ctx, paint,
                       resolve_gradient(ctx.arena, ctx.referrer, paint.id, ctx.box, ctx.viewport_width,
                                        ctx.viewport_height),
                       true, stroking, opacity);
}

ResolvedPaint resolve_text_paint(const PaintContext& ctx, const style::Paint& paint, float opacity) {
  if (ctx.hidden) return nothing();
  opacity = clamp01(opacity);
  if (auto plain = plain_paint(ctx, paint, opacity)) return std::move(*plain);
  if (const auto target = referenced_slot(ctx.arena, ctx.referrer, paint.id);
      target && ctx.arena.kind_of(*target) == NodeKind::SvgPattern)
    return nothing();
  return from_gradient(ctx, paint,
                       resolve_gradient(ctx.arena, ctx.referrer, paint.id, std::nullopt, ctx.viewport_width,
                                        ctx.viewport_height),
                       false, false, opacity);
}

PatternSlot resolve_pattern_slot(SceneBuilder& b, std::uint32_t slot, const style::Paint& paint,
                                 const std::optional<SceneRect>& box, float vw, float vh, const Transform2D& world) {
  if (paint.tag != style::Paint::Reference) return NoPattern{};
  arena::Arena& a = b.arena;
  const auto target = referenced_slot(a, a.external_id_of(slot), paint.id);
  if (!target || a.kind_of(*target) != NodeKind::SvgPattern) return NoPattern{};
  const std::vector<std::uint32_t> chain =
      template_chain(a, *target, [](NodeKind k) { return k == NodeKind::SvgPattern; });
  const auto attr = [&](arena::AttributeKey k) { return gradient_chain_attribute(a, chain, k); };

  const bool box_units = attr(key::patternUnits) != std::optional<std::string_view>("userSpaceOnUse");
  const bool box_content = attr(key::patternContentUnits) == std::optional<std::string_view>("objectBoundingBox");
  const auto chain_length = [&](style::PropertyId p, float base) {
    for (std::uint32_t s : chain) {
      const style::StyleRecord& st = a.style_of(s);
      if (st.declared.has(p)) return resolve_svg_length(st, p, base).value_or(0);
    }
    return 0.f;
  };
  SceneRect tile{chain_length(prop::x, box_units ? 1 : vw), chain_length(prop::y, box_units ? 1 : vh),
                 chain_length(prop::width, box_units ? 1 : vw), chain_length(prop::height, box_units ? 1 : vh)};
  const bool usable_box = box && box->width > 0 && box->height > 0;
  if (box_units) {
    if (!usable_box) return NoPattern{};
    tile = SceneRect{box->x + tile.x * box->width, box->y + tile.y * box->height, tile.width * box->width,
                     tile.height * box->height};
  }
  if (!(tile.width > 0) || !(tile.height > 0)) return NoPattern{};

  std::uint32_t content = chain.front();
  for (std::uint32_t s : chain) {
    const auto kids = live_child_slots(a, s);
    if (std::any_of(kids.begin(), kids.end(), [&](std::uint32_t k) {
          const auto v = static_cast<std::uint8_t>(a.kind_of(k));
          return v >= static_cast<std::uint8_t>(NodeKind::SvgGroup) && v <= static_cast<std::uint8_t>(NodeKind::SvgFe);
        })) {
      content = s;
      break;
    }
  }
  const std::uint64_t content_id = a.external_id_of(content);
  auto& stack = b.keys.instance_stack;
  if (std::find(stack.begin(), stack.end(), content_id) != stack.end() || stack.size() > kMaxCopyDepth)
    return EmptyPattern{};

  std::optional<ViewBox> view_box;
  for (std::uint32_t s : chain)
    if (auto vb = arena::parse_view_box_attribute(a.attributes_of(s))) {
      view_box = ViewBox{vb->min_x, vb->min_y, vb->width, vb->height};
      break;
    }
  Transform2D content_transform;
  if (view_box) {
    const auto t = view_box_transform(view_box, attr(key::preserveAspectRatio).value_or(""), tile.width, tile.height);
    if (!t) return EmptyPattern{};
    content_transform = *t;
  } else if (box_content) {
    if (!usable_box) return EmptyPattern{};
    content_transform = Transform2D{box->width, 0, 0, box->height, 0, 0};
  }
  content_transform.e += tile.x;
  content_transform.f += tile.y;
  const Transform2D pattern_transform = transform_list_matrix(attr(key::patternTransform));

  SceneItem root;
  root.world = multiply(multiply(world, pattern_transform), content_transform);
  const style::StyleRecord content_style = kernel::chrome::resolved_style(a, content, svg_inherited_properties());
  {
    stack.push_back(std::uint64_t{a.external_id_of(slot)} | kPatternElementBit);
    stack.push_back(content_id);
    struct Pop {
      std::vector<std::uint64_t>& stack;
      ~Pop() {
        stack.pop_back();
        stack.pop_back();
      }
    } pop{stack};
    root.content = GroupContent{build_child_items(b, content, content_style, root.world,
                                                  view_box ? view_box->width : vw, view_box ? view_box->height : vh)};
    root.instance_key = b.keys.instance_key(static_cast<std::uint32_t>(content_id));
  }
  if (b.failed()) return EmptyPattern{};
  if (!(content_transform == Transform2D{})) {
    root.transform.present = true;
    root.transform.matrix = content_transform;
  }
  root.slot = content;
  root.generation = a.generation_of(content);
  root.external_id = static_cast<std::uint32_t>(content_id);
  root.is_copy = true;
  PatternTile out;
  out.content.push_back(std::move(root));
  out.rect = tile;
  out.transform = pattern_transform;
  return out;
}

namespace {

std::optional<double> path_length_attribute(const arena::AttributeList& attrs) {
  const auto* v = attrs.find(key::pathLength);
  if (!v) return std::nullopt;
  if (auto f = v->as_float()) return *f;
  if (auto i = v->as_int()) return static_cast<double>(*i);
  if (auto t = v->as_text()) {
    auto n = num::parse_f64(*t);
    if (n) return *n;
  }
  return std::nullopt;
}

// Charges the two surfaces a pattern tile is drawn through: the tile itself
// under the pattern's transform, and the painted area.
bool charge_pattern_surfaces(SvgBudget& budget, const PatternTile& tile, const Transform2D& world,
                             const std::optional<SceneRect>& box, float outset) {
  if (budget.error) return false;
  Transform2D linear = world;
  linear.e = linear.f = 0;
  Transform2D through = multiply(linear, tile.transform);
  through.e = through.f = 0;
  if (!charge_offscreen_surface(budget, through, tile.rect.width, tile.rect.height, 4)) return false;
  std::optional<Rect> area;
  if (box) area = Rect{box->x, box->y, box->width, box->height};
  const Rect r = paint_bounds(area, outset, true);
  return charge_offscreen_surface(budget, linear, std::max(r.width, 0.f), std::max(r.height, 0.f), 4);
}

std::uint64_t subpath_count(const kernel::chrome::Path& path) {
  return static_cast<std::uint64_t>(std::count_if(path.begin(), path.end(), [](const kernel::chrome::PathCommand& c) {
    return c.kind == kernel::chrome::PathCommand::MoveTo;
  }));
}

}  // namespace

std::optional<ShapeContent> build_scene_shape(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& s,
                                              float vw, float vh, const Transform2D& world) {
  auto outline = shape_outline(b, slot, s, vw, vh);
  if (!outline || b.failed()) return std::nullopt;
  std::optional<SceneRect> box;
  if (const auto r = kernel::chrome::path_bounds(outline->commands)) box = SceneRect{r->x, r->y, r->width, r->height};

  static const style::Paint kNone;
  const style::Paint& fill = paint_of(s, prop::fill) ? *paint_of(s, prop::fill) : kNone;
  const style::Paint& stroke = paint_of(s, prop::stroke) ? *paint_of(s, prop::stroke) : kNone;
  ShapeContent shape;
  shape.visible = keyword_of(s, prop::visibility) == "visible";
  PatternSlot fill_slot = NoPattern{}, stroke_slot = NoPattern{};
  if (shape.visible) {
    fill_slot = resolve_pattern_slot(b, slot, fill, box, vw, vh, world);
    if (b.failed()) return std::nullopt;
    stroke_slot = resolve_pattern_slot(b, slot, stroke, box, vw, vh, world);
    if (b.failed()) return std::nullopt;
  }
  const float stroke_width = number_of(s, prop::stroke_width);
  const float miter = number_of(s, prop::stroke_miterlimit);
  const float stroke_outset = std::max(miter, 1.5f) * std::max(stroke_width, 0.f) * 0.5f;
  for (const auto& [pattern_slot, outset] : {std::pair<const PatternSlot*, float>{&fill_slot, 0.f},
                                             std::pair<const PatternSlot*, float>{&stroke_slot, stroke_outset}}) {
    const auto* tile = std::get_if<PatternTile>(pattern_slot);
    if (!tile) continue;
    if (!charge_pattern_surfaces(b.limits, *tile, world, box, outset)) return std::nullopt;
  }

  const PaintContext ctx{b.arena, b.limits, s, b.arena.external_id_of(slot), false, box, vw, vh, stroke_outset, world};
  shape.stroke = resolve_shape_paint(ctx, stroke, std::move(stroke_slot), true, number_of(s, prop::stroke_opacity));
  if (b.failed()) return std::nullopt;
  if (!(stroke_width > 0)) shape.stroke = ResolvedPaint{};

  const double length = kernel::chrome::path_length(outline->commands);
  shape.dash_scale = dash_scale(path_length_attribute(b.arena.attributes_of(slot)), length);
  std::vector<float> declared;
  if (const auto v = style::computed_property_value(s.style, prop::stroke_dasharray); v.ref)
    if (const auto* d = std::get_if<style::DashArray>(v.ref)) declared = d->lengths;
  shape.dashes = effective_dashes(declared, shape.dash_scale, length);
  shape.vector_effect = keyword_byte(s, prop::vector_effect);
  double dashed_length = length;
  if (shape.vector_effect == 1 && !shape.dashes.empty())
    dashed_length = kernel::chrome::path_length(kernel::chrome::transform_path(outline->commands, world));
  if (!charge_dashes(b.limits, shape.dashes, shape.stroke.paints(), dashed_length, subpath_count(outline->commands)))
    return std::nullopt;

  shape.fill = resolve_shape_paint(ctx, fill, std::move(fill_slot), false, number_of(s, prop::fill_opacity));
  if (b.failed()) return std::nullopt;

  shape.outline = std::move(*outline);
  shape.stroke_width = stroke_width;
  shape.miter_limit = std::max(miter, 1.f);
  shape.dash_offset = number_of(s, prop::stroke_dashoffset) * shape.dash_scale;
  take_paint_flags(shape, s, fill, stroke);
  shape.fill_rule = keyword_byte(s, prop::fill_rule);
  if (const auto v = style::computed_property_value(s.style, prop::paint_order); v.ref)
    if (const auto* order = std::get_if<style::PaintOrderValue>(v.ref))
      std::copy(std::begin(order->layers), std::end(order->layers), shape.paint_order.begin());
  return shape;
}

namespace {

std::string num_text(double v) { return fmt::format("{:g}", v); }

std::string colour_text(const style::Color& c) {
  return fmt::format("#{:08x}", arena::resolve_color_rgba(c, false));
}

std::string matrix_text(const Transform2D& m) {
  return fmt::format("[{} {} {} {} {} {}]", num_text(m.a), num_text(m.b), num_text(m.c), num_text(m.d), num_text(m.e),
                     num_text(m.f));
}

}  // namespace

std::string describe_paint(const ResolvedPaint& p) {
  if (!p.paints()) return "none";
  std::string out;
  if (p.server) {
    const GradientServer& g = *p.server;
    out = g.kind == GradientKind::Linear ? "linear[" : "radial[";
    const std::size_t n = g.kind == GradientKind::Linear ? 4 : 6;
    for (std::size_t i = 0; i < n; ++i) out += (i ? " " : "") + num_text(g.geometry[i]);
    out += " |";
    for (const GradientStop& stop : g.stops) {
      out += fmt::format(" {}:{}", num_text(stop.offset), colour_text(stop.color));
      if (stop.opacity != 1) out += "@" + num_text(stop.opacity);
    }
    out += ']';
    if (g.spread != SpreadMethod::Pad) out += fmt::format(" spread={}", static_cast<int>(g.spread));
    if (!(g.transform == Transform2D{})) out += " transform=" + matrix_text(g.transform);
  } else if (p.pattern) {
    const PatternTile& t = *p.pattern;
    out = fmt::format("pattern[{} {} {} {}]", num_text(t.rect.x), num_text(t.rect.y), num_text(t.rect.width),
                      num_text(t.rect.height));
    if (!(t.transform == Transform2D{})) out += " transform=" + matrix_text(t.transform);
  } else {
    out = colour_text(*p.color);
  }
  if (p.opacity != 1) out += "@" + num_text(p.opacity);
  return out;
}

}  // namespace kernel::svg
