// Marker copies at the vertices of paths, polylines, polygons and lines.

#include <cmath>

#include "kernel/attributes/attributes.h"
#include "kernel/arena/lengths.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/chrome/node/resolved.h"
#include "kernel/style/parser.h"
#include "kernel/style/position.h"
#include "kernel/svg/scene.h"
#include "kernel/svg/style.h"
#include "motion/path.h"
#include "num/decimal.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;
namespace key = kernel::attributes::key;
using arena::NodeKind;
using kernel::chrome::Path;
using kernel::chrome::PathCommand;
using kernel::chrome::PathPoint;

constexpr float kDegrees = 57.29578f;

std::optional<float> direction(float dx, float dy) {
  if (dx == 0 && dy == 0) return std::nullopt;
  return std::atan2(dy, dx) * kDegrees;
}
std::optional<float> direction(PathPoint from, PathPoint to) { return direction(to.x - from.x, to.y - from.y); }

std::optional<std::string_view> marker_id(const style::StyleRecord& s, style::PropertyId p) {
  const auto v = style::computed_property_value(s.style, p);
  if (!v.ref) return std::nullopt;
  const auto* m = std::get_if<style::MarkerRef>(v.ref);
  if (!m || m->none || m->id.empty()) return std::nullopt;
  return std::string_view(m->id);
}

std::string_view trim(std::string_view t) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!t.empty() && ws(t.front())) t.remove_prefix(1);
  while (!t.empty() && ws(t.back())) t.remove_suffix(1);
  return t;
}

// A size or reference attribute: a number as it is, a percentage of the
// basis; none when absent or invalid.
std::optional<float> marker_length(const arena::AttributeList& attrs, arena::AttributeKey k, float basis) {
  const auto text = arena::attribute_text(attrs, k);
  if (!text) {
    if (const auto* v = attrs.find(k))
      if (auto n = v->as_float(); n && std::isfinite(*n)) return static_cast<float>(*n);
    return std::nullopt;
  }
  if (auto n = num::parse_f32(trim(*text)); n && std::isfinite(*n)) return *n;
  const auto length = style::parse_length_percentage_text(trim(*text));
  if (!length) return std::nullopt;
  if (length->tag == style::LengthTag::Px) return length->value;
  if (length->tag == style::LengthTag::Percent) return length->value * basis / 100;
  return std::nullopt;
}

}  // namespace

std::vector<MarkerVertex> marker_vertices(const Path& path, const std::vector<std::size_t>& ends) {
  std::vector<MarkerVertex> out;
  std::size_t previous = 0;
  bool started = false;
  PathPoint current;
  std::size_t start_vertex = 0;
  std::optional<float> first_out;
  for (std::size_t e : ends) {
    e = std::min(e, path.size());
    if (e <= previous) continue;
    const std::size_t begin = previous;
    previous = e;
    const PathCommand& first = path[begin];
    if (!started && first.kind == PathCommand::Close) continue;
    if (e - begin == 1 && first.kind == PathCommand::MoveTo) {
      out.push_back(MarkerVertex{std::nullopt, std::nullopt, first.p1.x, first.p1.y});
      start_vertex = out.size() - 1;
      first_out.reset();
      started = true;
      current = first.p1;
      continue;
    }
    if (first.kind == PathCommand::Close) {
      const PathPoint start{out[start_vertex].x, out[start_vertex].y};
      std::optional<float> closing = direction(current, start);
      if (!closing && (current.x == start.x && current.y == start.y)) closing = out.back().in_angle;
      out.back().out_angle = closing;
      out[start_vertex].in_angle = closing;
      out.push_back(MarkerVertex{closing, first_out, start.x, start.y});
      current = start;
      continue;
    }
    PathPoint p0 = current;
    std::optional<float> pending;
    bool drew = false;
    for (std::size_t i = begin; i < e; ++i) {
      const PathCommand& c = path[i];
      if (c.kind == PathCommand::MoveTo) {
        p0 = c.p1;
        continue;
      }
      if (c.kind == PathCommand::Close) continue;
      std::optional<float> start_dir, end_dir;
      PathPoint end;
      if (c.kind == PathCommand::LineTo) {
        end = c.p1;
        start_dir = end_dir = direction(p0, end);
      } else {
        end = c.p3;
        start_dir = direction(p0, c.p1);
        if (!start_dir) start_dir = direction(p0, c.p2);
        if (!start_dir) start_dir = direction(p0, end);
        end_dir = direction(c.p2, end);
        if (!end_dir) end_dir = direction(c.p1, end);
        if (!end_dir) end_dir = direction(p0, end);
      }
      if (!drew) {
        if (!out.empty()) out.back().out_angle = start_dir;
        if (!first_out) first_out = start_dir;
        drew = true;
      }
      if (end_dir) pending = end_dir;
      p0 = end;
    }
    out.push_back(MarkerVertex{pending, std::nullopt, p0.x, p0.y});
    current = p0;
  }
  return out;
}

float marker_angle(std::string_view orient_text, const MarkerVertex& v, bool first) {
  const std::string_view orient = trim(orient_text);
  const auto automatic = [&]() -> float {
    if (v.in_angle && v.out_angle) {
      float diff = *v.out_angle - *v.in_angle;
      while (diff >= 180) diff -= 360;
      while (diff < -180) diff += 360;
      return *v.in_angle + diff / 2;
    }
    if (v.in_angle) return *v.in_angle;
    if (v.out_angle) return *v.out_angle;
    return 0;
  };
  if (orient == "auto-start-reverse") return automatic() + (first ? 180 : 0);
  if (orient == "auto") return automatic();
  std::size_t unit = 0;
  while (unit < orient.size()) {
    const char c = orient[unit];
    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != 'e' && c != 'E') break;
    ++unit;
  }
  const auto number = num::parse_f64(orient.substr(0, unit));
  if (!number || !std::isfinite(*number)) return 0;
  const std::string_view u = orient.substr(unit);
  double angle;
  if (u.empty() || u == "deg")
    angle = *number;
  else if (u == "rad")
    angle = *number * kDegrees;
  else if (u == "grad")
    angle = *number * 0.9;
  else if (u == "turn")
    angle = *number * 360;
  else
    return 0;
  return std::isfinite(angle) ? static_cast<float>(angle) : 0;
}

std::vector<SceneItem> build_markers(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                     const Path& path, float vw, float vh, const Transform2D& shape_world) {
  std::vector<SceneItem> out;
  const std::optional<std::string_view> refs[3] = {marker_id(style, prop::marker_start),
                                                   marker_id(style, prop::marker_mid),
                                                   marker_id(style, prop::marker_end)};
  if (!refs[0] && !refs[1] && !refs[2]) return out;

  std::vector<std::size_t> ends;
  const NodeKind kind = b.arena.kind_of(slot);
  if (kind == NodeKind::SvgPolyline || kind == NodeKind::SvgPolygon || kind == NodeKind::SvgLine) {
    for (std::size_t i = 1; i <= path.size(); ++i) ends.push_back(i);
  } else if (kind == NodeKind::SvgPath) {
    const auto text = path_data_source(b, slot);
    if (!text) return out;
    ends = motion::parse_path_data(*text).command_ends;
  } else {
    return out;
  }
  if (b.failed() || !b.limits.charge_units(ends.size())) return out;

  const std::vector<MarkerVertex> vertices = marker_vertices(path, ends);
  const std::uint32_t shape_id = b.arena.external_id_of(slot);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (b.failed()) break;
    const MarkerVertex& v = vertices[i];
    const std::optional<std::string_view>& ref = i == 0 ? refs[0] : i + 1 == vertices.size() ? refs[2] : refs[1];
    if (!ref) continue;
    const auto target_id = kernel::chrome::resolve_id_reference(b.arena, shape_id, *ref);
    if (!target_id) continue;
    const auto h = b.arena.handle_of_external_id(*target_id);
    if (!h || !b.arena.handle_is_valid(*h) || b.arena.kind_of(h->slot) != NodeKind::SvgMarker) continue;
    const std::uint32_t marker = h->slot;
    const arena::AttributeList& attrs = b.arena.attributes_of(marker);

    const float width = marker_length(attrs, key::markerWidth, vw).value_or(3);
    const float height = marker_length(attrs, key::markerHeight, vh).value_or(3);
    if (!(width > 0) || !(height > 0)) continue;
    std::optional<ViewBox> view_box;
    if (auto vb = arena::parse_view_box_attribute(attrs)) view_box = ViewBox{vb->min_x, vb->min_y, vb->width, vb->height};
    const auto fit = view_box_transform(
        view_box, arena::attribute_text(attrs, key::preserveAspectRatio).value_or(std::string_view{}), width, height);
    if (!fit) continue;
    const float ref_x = marker_length(attrs, key::refX, view_box ? view_box->width : width).value_or(0);
    const float ref_y = marker_length(attrs, key::refY, view_box ? view_box->height : height).value_or(0);
    float scale = 1;
    if (arena::attribute_text(attrs, key::markerUnits) != std::optional<std::string_view>("userSpaceOnUse")) {
      const double w = style::computed_property_value(style.style, prop::stroke_width).number;
      scale = w > 0 ? static_cast<float>(w) : 0;  // NaN too
    }

    const float angle = marker_angle(arena::attribute_text(attrs, key::orient).value_or("0"), v, i == 0);
    double reduced = std::fmod(static_cast<double>(angle), 360.0);
    if (reduced < 0) reduced += 360;
    float cos_a, sin_a;
    if (reduced == 0) {
      cos_a = 1, sin_a = 0;
    } else if (reduced == 90) {
      cos_a = 0, sin_a = 1;
    } else if (reduced == 180) {
      cos_a = -1, sin_a = 0;
    } else if (reduced == 270) {
      cos_a = 0, sin_a = -1;
    } else {
      const double radians = static_cast<double>(angle) * 3.141592653589793 / 180;
      cos_a = static_cast<float>(std::cos(radians));
      sin_a = static_cast<float>(std::sin(radians));
    }
    const float rx = fit->a * ref_x + fit->c * ref_y + fit->e;
    const float ry = fit->b * ref_x + fit->d * ref_y + fit->f;
    const float tx = -scale * rx, ty = -scale * ry;
    const Transform2D placement{scale * cos_a, scale * sin_a, -scale * sin_a, scale * cos_a,
                                v.x + cos_a * tx - sin_a * ty, v.y + sin_a * tx + cos_a * ty};

    auto& stack = b.keys.instance_stack;
    if (std::find(stack.begin(), stack.end(), std::uint64_t{*target_id}) != stack.end() ||
        stack.size() > kMaxCopyDepth)
      continue;
    if (!b.limits.charge_units(kElementUnits)) break;

    // The content inherits from the marker's own ancestors, not the shape.
    const style::StyleRecord context = kernel::chrome::resolved_style(b.arena, marker, svg_inherited_properties());
    const style::StyleRecord& stored = b.arena.style_of(marker);
    const bool clips =
        std::string_view(style::computed_property_value(stored.style, prop::overflow_x).keyword) != "visible" ||
        std::string_view(style::computed_property_value(stored.style, prop::overflow_y).keyword) != "visible";

    SceneItem item;
    item.world = multiply(shape_world, placement);
    stack.push_back(std::uint64_t{shape_id} | (std::uint64_t{i + 1} << 32));
    stack.push_back(*target_id);
    ViewportContent content;
    content.children = build_child_items(b, marker, context, multiply(item.world, *fit),
                                         view_box ? view_box->width : width, view_box ? view_box->height : height);
    item.instance_key = b.keys.instance_key(*target_id);
    stack.pop_back();
    stack.pop_back();
    if (b.failed()) break;
    content.rect = SceneRect{0, 0, width, height};
    content.view_box = fit;
    content.clips = clips;
    item.content = std::move(content);
    item.transform.present = true;
    item.transform.box_width = item.transform.box_height = 0;
    item.transform.matrix = placement;
    item.slot = slot;
    item.generation = b.arena.generation_of(slot);
    item.external_id = shape_id;
    item.is_copy = true;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace kernel::svg
