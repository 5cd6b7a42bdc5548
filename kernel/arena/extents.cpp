#include "kernel/arena/extents.h"

#include <algorithm>
#include <cmath>

#include "base/fault.h"
#include "kernel/arena/context.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/queries.h"
#include "kernel/arena/sources.h"

namespace kernel::arena {

namespace prop = kernel::style::prop;

namespace {

constexpr double kF32Max = 3.4028234663852886e38;

const style::StyleRecord& rec(const Arena& a, std::uint32_t s) {
  return a.style_of(s);
}
template <typename T>
T field_or(const style::StyleRecord& r, style::PropertyId p, T fallback) {
  const style::Field& f = style::read_field(r.style, p);
  if (const auto* v = std::get_if<T>(&f)) return *v;
  return fallback;
}

struct Region {
  std::size_t parent = 0;
  Bounds bounds;
  std::uint32_t slot = 0;
  bool accepts_fixed = false;
  bool accepts_absolute = false;
};

}  // namespace

void Bounds::unite(const Bounds& o) {
  auto lo = [](double a, double b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::min(a, b); };
  auto hi = [](double a, double b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::max(a, b); };
  min_x = lo(min_x, o.min_x);
  min_y = lo(min_y, o.min_y);
  max_x = hi(max_x, o.max_x);
  max_y = hi(max_y, o.max_y);
}

bool style_has_transform(NodeKind kind, const style::StyleRecord& r) {
  const style::PropertySet& d = r.declared;
  if (d.has(prop::rotate) || d.has(prop::scale) || d.has(prop::translate) ||
      d.has(prop::translate_percent))
    return true;
  if (is_box_kind(kind) && d.has(prop::transform) &&
      !field_or(r, prop::transform, style::TransformList{}).items.empty())
    return true;
  return d.has(prop::translate_z) && field_or(r, prop::translate_z, 0.0f) != 0;
}

bool has_ancestor_with_generation(const Arena& arena, const SlotSet& set, std::uint32_t slot,
                                  std::uint32_t generation) {
  if (set.empty()) return false;
  for (std::uint32_t m = 0; m < arena.slot_count(); ++m) {
    if (!set.contains(m) || !arena.is_live(m)) continue;
    for (auto p = arena.parent_of(m); p; p = arena.parent_of(*p))
      if (*p == slot && arena.generation_of(*p) == generation) return true;
  }
  return false;
}

Rect transform_reference_box(const Arena& arena, std::uint32_t slot, float w, float h) {
  Rect box{0, 0, w, h};
  std::uint8_t tb = computed_keyword(rec(arena, slot), prop::transform_box);
  if (!arena.scroll_containers.contains(slot) || (tb != 3 && tb != 1)) return box;
  ScrollFacts f;
  if (auto it = arena.scroll_facts.find(slot); it != arena.scroll_facts.end()) {
    if (it->second.state == 2) return box;
    f = it->second;
  }
  float gutter = 0;
  if (f.scrollbar[0] > 0 &&
      computed_keyword(style_source_for_property(arena, slot, prop::direction), prop::direction) != 0)
    gutter = f.scrollbar[0];
  box.x = f.extra_insets[0] + f.start_insets[0] + gutter;
  box.y = f.extra_insets[1] + f.start_insets[1];
  box.width = std::max(w - f.start_insets[0] - f.end_insets[0] - f.extra_insets[0] -
                           f.extra_insets[2] - f.scrollbar[0],
                       0.0f);
  box.height = std::max(h - f.start_insets[1] - f.end_insets[1] - f.extra_insets[1] -
                            f.extra_insets[3] - f.scrollbar[1],
                        0.0f);
  return box;
}

NodeTransform node_transform(const style::StyleRecord& r, const Rect& rb, bool include_list,
                             bool space_rotation) {
  NodeTransform out;
  style::LengthPair origin = field_or(r, prop::transform_origin, style::LengthPair{});
  ResolvedPosition o = resolve_position_pair(origin.x, origin.y, rb);
  double angle = field_or(r, prop::rotate, 0.0f);
  style::Axis axis = field_or(r, prop::rotate_axis, style::Axis{});
  style::Vec2 scale = field_or(r, prop::scale, style::Vec2{1, 1});
  style::Vec2 translate = field_or(r, prop::translate, style::Vec2{});
  style::Vec2 percent = field_or(r, prop::translate_percent, style::Vec2{});
  double tx = translate.x + percent.x / 100.0 * rb.width;
  double ty = translate.y + percent.y / 100.0 * rb.height;
  double tz = field_or(r, prop::translate_z, 0.0f);

  // The rotation as a 3x3 matrix; only its first two columns matter here.
  double r00 = 1, r01 = 0, r10 = 0, r11 = 1, r20 = 0, r21 = 0;
  bool in_space = axis.x != 0 || axis.y != 0;
  if (in_space && !space_rotation) angle = 0;
  auto [cs, sn] = degree_cos_sin(angle);
  if (in_space && space_rotation) {
    double big = std::max({std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z)});
    double ux = 0, uy = 0, uz = 1;
    if (big != 0 && std::isfinite(big) && std::isnormal(big)) {
      ux = axis.x / big;
      uy = axis.y / big;
      uz = axis.z / big;
      double len = std::sqrt(ux * ux + uy * uy + uz * uz);
      ux /= len;
      uy /= len;
      uz /= len;
    }
    double k = 1 - cs;
    r00 = cs + ux * ux * k;
    r01 = ux * uy * k - uz * sn;
    r10 = uy * ux * k + uz * sn;
    r11 = cs + uy * uy * k;
    r20 = uz * ux * k - uy * sn;
    r21 = uz * uy * k + ux * sn;
  } else {
    if (axis.z < 0) sn = -sn;
    r00 = cs;
    r01 = -sn;
    r10 = sn;
    r11 = cs;
  }
  // R . S
  Matrix2D rs{r00 * scale.x, r10 * scale.x, r01 * scale.y, r11 * scale.y, 0, 0};
  double p = r20 * scale.x, q = r21 * scale.y;
  Matrix2D l;
  std::vector<style::TransformItem> items;
  if (include_list) {
    items = field_or(r, prop::transform, style::TransformList{}).items;
    for (const style::TransformItem& t : items) l = l * transform_function_matrix(t);
  }
  Matrix2D m = rs * l;
  m.e += tx;
  m.f += ty;
  double dp = p * l.a + q * l.b, dq = p * l.c + q * l.d;
  double dtz = tz + p * l.e + q * l.f;
  // About the origin.
  m.e += o.x - m.a * o.x - m.c * o.y;
  m.f += o.y - m.b * o.x - m.d * o.y;
  dtz -= dp * o.x + dq * o.y;
  out.m = m;
  out.p = dp;
  out.q = dq;
  out.tz = dtz;
  bool finite = m.finite() && std::isfinite(dp) && std::isfinite(dq) && std::isfinite(dtz);
  if (transform_list_degenerate(items) || !finite) {
    out.degenerate = true;
  } else if (in_space && space_rotation) {
    out.degenerate = scale.x == 0 || scale.y == 0;
  } else {
    double d1 = rs.determinant(), d2 = m.determinant();
    out.degenerate = d1 == 0 || !std::isfinite(d1) || d2 == 0 || !std::isfinite(d2);
  }
  return out;
}

Perspective parent_perspective(const Arena& arena, std::uint32_t slot, bool relative,
                               std::uint32_t parent) {
  Perspective out;
  if (!relative || arena.parent_of(slot) != parent) return out;
  const style::StyleRecord& pr = rec(arena, parent);
  if (!pr.declared.has(prop::perspective)) return out;
  double d = field_or(pr, prop::perspective, 0.0f);
  if (!(d > 0) || !std::isfinite(d)) return out;
  const Rect& box = arena.rect_of(parent);
  style::LengthPair po = field_or(pr, prop::perspective_origin, style::LengthPair{});
  ResolvedPosition o = resolve_position_pair(po.x, po.y, box);
  out = {true, d, o.x, o.y};
  return out;
}

std::vector<Point2> project_rect_corners(const Bounds& b, double ox, double oy,
                                         const NodeTransform& t, const Perspective& per) {
  const double corners[4][2] = {
      {b.min_x, b.min_y}, {b.max_x, b.min_y}, {b.max_x, b.max_y}, {b.min_x, b.max_y}};
  std::vector<Point2> out;
  for (const auto& c : corners) {
    double X = c[0], Y = c[1];
    double px = ox + t.m.e + t.m.a * X + t.m.c * Y;
    double py = oy + t.m.f + t.m.b * X + t.m.d * Y;
    if (per.present) {
      double w = 1 - (t.tz + t.p * X + t.q * Y) / per.distance;
      if (!std::isfinite(w)) return {};
      px -= per.origin_x;
      py -= per.origin_y;
      if (std::fabs(w) > 1e-12) {
        px = per.origin_x + px / w;
        py = per.origin_y + py / w;
      }
    }
    if (!std::isfinite(px) || !std::isfinite(py)) return {};
    out.push_back({px, py});
  }
  return out;
}

Bounds fragment_bounds(const Arena& arena, std::uint32_t slot, bool scroll_mode) {
  Bounds b;
  auto it = arena.fragment_parts.find(slot);
  if (it == arena.fragment_parts.end()) return b;
  for (const FragmentPart& p : it->second)
    if (p.present) b.unite(Bounds::of(p.x, p.y, p.x + p.width, p.y + p.height));
  if (scroll_mode && b.min_x < b.max_x && b.min_y < b.max_y) {
    ScrollFacts f;
    if (arena.scroll_containers.contains(slot))
      if (auto s = arena.scroll_facts.find(slot); s != arena.scroll_facts.end() && s->second.state != 2)
        f = s->second;
    const ContentSize& cs = arena.content_size_of(slot);
    if (cs.reversed_x & 1)
      b.min_x -= f.extra_insets[0];
    else
      b.max_x += f.extra_insets[2];
    if (cs.reversed_y & 1)
      b.min_y -= f.extra_insets[1];
    else
      b.max_y += f.extra_insets[3];
  }
  return b;
}

Bounds engine_node_bounds(const Arena& arena, std::uint32_t slot) {
  const auto& key = arena.engine_key_of(slot);
  if (!arena.engine || !key) return Bounds{};
  auto layout = arena.engine->layout_of(*key);
  if (!layout) return Bounds{};
  return Bounds::of(layout->a + layout->x, layout->c + layout->y,
                    std::fabs(layout->b) + layout->x, layout->y + std::fabs(layout->d));
}

Bounds transformed_node_bounds(const Arena& arena, std::uint32_t n, const Bounds& extent,
                               bool relative, std::uint32_t parent) {
  const Rect& r = arena.rect_of(n);
  double px = 0, py = 0;
  if (relative) {
    px = arena.rect_of(parent).x;
    py = arena.rect_of(parent).y;
  }
  Bounds box = Bounds::of(0, 0, r.width, r.height);
  auto [ox, oy] = used_overflow(arena, n);
  if (ox == 0 || ox == 4) {
    if (ox == 0 && (oy == 0 || oy == 4)) {
      box.min_x = std::min(extent.min_x, 0.0);
      box.max_x = std::max(extent.max_x, static_cast<double>(r.width));
    }
    if (oy == 0) {
      box.min_y = std::min(extent.min_y, 0.0);
      box.max_y = std::max(extent.max_y, static_cast<double>(r.height));
    }
  }
  NodeTransform t;
  const style::StyleRecord& style = rec(arena, n);
  NodeKind kind = arena.kind_of(n);
  if (style_has_transform(kind, style)) {
    t = node_transform(style, transform_reference_box(arena, n, r.width, r.height), is_box_kind(kind), true);
    if (t.degenerate) return Bounds{};
  }
  Perspective per = parent_perspective(arena, n, relative, parent);
  Bounds out;
  for (const Point2& p : project_rect_corners(box, r.x - px, r.y - py, t, per))
    out.unite(Bounds::of(p.x, p.y, p.x, p.y));
  if (out.min_x >= out.max_x || out.min_y >= out.max_y) return Bounds{};
  return out;
}

Bounds subtree_extent(const Arena& arena, std::uint32_t s, bool scroll_mode) {
  const Rect& rect = arena.rect_of(s);
  Rect content = rect;
  if (arena.scroll_containers.contains(s))
    if (auto c = scrolled_content_rect(arena, s)) content = *c;
  double start_x = content.x - rect.x, start_y = content.y - rect.y;
  double end_x = start_x + content.width, end_y = start_y + content.height;
  const ContentSize& cs = arena.content_size_of(s);
  bool rev_x = cs.reversed_x & 1, rev_y = cs.reversed_y & 1;

  std::vector<Region> regions;
  Region root;
  root.slot = s;
  if (establishes_fixed_containing_block(arena, s) || arena.bar_nodes.contains(s)) {
    root.accepts_fixed = root.accepts_absolute = true;
  } else {
    root.accepts_absolute = node_used_position(arena, s) != 2 || arena.mark_of(s) != 0;
  }
  root.bounds = scroll_mode ? Bounds::of(start_x, start_y, end_x, end_y)
                            : Bounds::of(0, 0, rect.width, rect.height);
  bool root_has_parts = arena.fragment_parts.contains(s);
  if (root_has_parts) {
    root.bounds.unite(fragment_bounds(arena, s, scroll_mode));
  } else {
    NodeKind k = arena.kind_of(s);
    bool leaf = arena.children_of(s).begin() == arena.children_of(s).end();
    if (k == NodeKind::Text || k == NodeKind::Svg || leaf) root.bounds.unite(engine_node_bounds(arena, s));
  }
  regions.push_back(root);

  struct Work {
    bool enter;
    std::uint32_t slot;
  };
  std::vector<Work> work;
  auto push_children = [&](std::uint32_t of) {
    std::vector<std::uint32_t> kids;
    for (std::uint32_t c : arena.children_of(of)) kids.push_back(c);
    // Last child on top so children are walked in order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back({true, *it});
  };
  push_children(s);

  auto merge = [&](std::size_t into, std::uint32_t n, const Bounds& b) {
    Region& P = regions[into];
    Bounds t = transformed_node_bounds(arena, n, b, true, P.slot);
    if (scroll_mode && into == 0 && !t.empty()) {
      bool drop_x = rev_x ? t.min_x >= end_x : t.max_x <= start_x;
      bool drop_y = rev_y ? t.min_y >= end_y : t.max_y <= start_y;
      if (drop_x || drop_y) return;
    }
    P.bounds.unite(t);
  };

  std::vector<std::size_t> open{0};  // the region stack
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    if (!w.enter) {
      base::check(open.size() > 1, "a part for each marker");
      std::size_t top = open.back();
      open.pop_back();
      merge(regions[top].parent, regions[top].slot, regions[top].bounds);
      continue;
    }
    std::uint32_t c = w.slot;
    if (is_top_layer_candidate(arena, c)) continue;
    std::uint8_t p = node_used_position(arena, c);
    std::optional<std::size_t> receiver;
    if (p == 1 || p == 4) {
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        const Region& r = regions[*it];
        if (p == 1 ? r.accepts_absolute : r.accepts_fixed) {
          receiver = *it;
          break;
        }
      }
      if (!receiver) continue;
    } else {
      receiver = open.back();
    }
    bool f = establishes_fixed_containing_block(arena, c);
    bool accepts_absolute = p != 2;
    bool clipped = false;
    if (f) {
      auto [ox, oy] = used_overflow(arena, c);
      clipped = ox != 0 && oy != 0;
      accepts_absolute = true;
    }
    NodeKind kind = arena.kind_of(c);
    bool leaf = arena.children_of(c).begin() == arena.children_of(c).end();
    if (kind == NodeKind::Text || kind == NodeKind::Svg || leaf || clipped) {
      Bounds own;
      if (arena.fragment_parts.contains(c))
        own = fragment_bounds(arena, c, false);
      else if (!arena.fragment_replaced.contains(c))
        own = engine_node_bounds(arena, c);
      merge(*receiver, c, own);
      continue;
    }
    Region r;
    r.parent = *receiver;
    r.slot = c;
    r.bounds = arena.fragment_parts.contains(c) ? fragment_bounds(arena, c, false) : Bounds{};
    r.accepts_fixed = f;
    r.accepts_absolute = accepts_absolute;
    regions.push_back(r);
    open.push_back(regions.size() - 1);
    work.push_back({false, c});
    push_children(c);
  }
  Bounds result = regions[0].bounds;
  if (scroll_mode) {
    const auto& key = arena.engine_key_of(s);
    if (!root_has_parts && arena.engine && key)
      if (auto area = arena.engine->content_area_of(*key))
        result.unite(Bounds::of(area->left + start_x, area->top + start_y, area->right + start_x,
                                area->bottom + start_y));
    if (rev_x)
      result.max_x = std::min(result.max_x, end_x);
    else
      result.min_x = start_x;
    if (rev_y)
      result.max_y = std::min(result.max_y, end_y);
    else
      result.min_y = start_y;
  }
  return result;
}

std::optional<VisualBounds> node_visual_bounds(const Arena& arena, NodeHandle h, bool scroll_mode) {
  if (!arena.handle_is_valid(h)) return std::nullopt;
  bool below = false;
  for (const SlotSet* set : {&arena.scaled_nodes, &arena.translated_z_nodes, &arena.transformed_nodes}) {
    if (has_ancestor_with_generation(arena, *set, h.slot, h.generation)) {
      below = true;
      break;
    }
  }
  if (!below) {
    if (scroll_mode) return std::nullopt;
    if (!style_has_transform(arena.kind_of(h.slot), rec(arena, h.slot))) return std::nullopt;
  }
  Bounds b = subtree_extent(arena, h.slot, scroll_mode);
  auto clamp = [](double v) { return static_cast<float>(std::clamp(v, -kF32Max, kF32Max)); };
  return VisualBounds{clamp(b.min_x), clamp(b.min_y), clamp(b.max_x), clamp(b.max_y)};
}

}  // namespace kernel::arena
