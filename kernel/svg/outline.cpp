// The outlines of the basic shapes.

#include <cmath>

#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"
#include "kernel/style/position.h"
#include "kernel/svg/scene.h"
#include "motion/path.h"
#include "num/decimal.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;
using arena::NodeKind;
using kernel::chrome::Path;
using kernel::chrome::PathCommand;
using kernel::chrome::PathPoint;

constexpr float kQuarter = 0.5522848f;  // a quarter circle as one cubic

PathCommand move(float x, float y) { return {PathCommand::MoveTo, {x, y}, {}, {}}; }
PathCommand line(float x, float y) { return {PathCommand::LineTo, {x, y}, {}, {}}; }
PathCommand cubic(float x1, float y1, float x2, float y2, float x, float y) {
  return {PathCommand::CubicTo, {x1, y1}, {x2, y2}, {x, y}};
}
PathCommand close() { return {PathCommand::Close, {}, {}, {}}; }

Path ellipse_path(float cx, float cy, float rx, float ry) {
  const float kx = kQuarter * rx, ky = kQuarter * ry;
  return {move(cx + rx, cy),
          cubic(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry),
          cubic(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy),
          cubic(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry),
          cubic(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy),
          close()};
}

// An `x1`-style attribute: a number as it is, a percentage of the basis,
// anything else 0.
float line_coordinate(const arena::AttributeList& attrs, arena::AttributeKey key, float basis) {
  const auto text = arena::attribute_text(attrs, key);
  if (!text) {
    if (const auto* v = attrs.find(key))
      if (auto n = v->as_float()) return std::isfinite(*n) ? static_cast<float>(*n) : 0;
    return 0;
  }
  return svg_position_text(*text, basis);
}

std::optional<Path> outline_path(SceneBuilder& b, std::uint32_t slot, NodeKind kind, const style::StyleRecord& s,
                                 float vw, float vh, std::optional<ShapeOutline::Circle>& circle) {
  const arena::AttributeList& attrs = b.arena.attributes_of(slot);
  const auto len = [&](style::PropertyId p, float basis) { return resolve_svg_length(s, p, basis).value_or(0); };
  switch (kind) {
    case NodeKind::SvgPath: {
      const auto text = path_data_source(b, slot);
      if (!text) return std::nullopt;
      Path out;
      for (const motion::PathSegment& seg : motion::parse_path_data(*text).segments) {
        PathCommand c;
        c.kind = static_cast<PathCommand::Kind>(seg.kind);
        c.p1 = {seg.v[0], seg.v[1]};
        c.p2 = {seg.v[2], seg.v[3]};
        c.p3 = {seg.v[4], seg.v[5]};
        if (c.kind != PathCommand::CubicTo) c.p2 = c.p3 = {};
        if (c.kind == PathCommand::Close) c.p1 = {};
        out.push_back(c);
      }
      if (out.empty()) return std::nullopt;
      return out;
    }
    case NodeKind::SvgPolyline:
    case NodeKind::SvgPolygon: {
      const auto numbers = motion::read_path_numbers(arena::attribute_text(attrs, kernel::attributes::key::points)
                                                         .value_or(std::string_view{}));
      const std::size_t points = numbers.size() / 2;
      if (points < (kind == NodeKind::SvgPolyline ? 2u : 1u)) return std::nullopt;
      Path out{move(numbers[0], numbers[1])};
      for (std::size_t i = 1; i < points; ++i) out.push_back(line(numbers[2 * i], numbers[2 * i + 1]));
      if (kind == NodeKind::SvgPolygon) out.push_back(close());
      return out;
    }
    case NodeKind::SvgCircle: {
      float r;
      if (auto v = finite_motion(b.motion, slot, b.arena.generation_of(slot), MotionKind::Radius))
        r = static_cast<float>((*v)[0]);
      else
        r = len(prop::r, std::sqrt((vw * vw + vh * vh) / 2));
      const float cx = len(prop::cx, vw), cy = len(prop::cy, vh);
      auto path = circle_path(cx, cy, r);
      if (path) circle = ShapeOutline::Circle{cx, cy, r};
      return path;
    }
    case NodeKind::SvgLine:
      return Path{move(line_coordinate(attrs, kernel::attributes::key::x1, vw),
                       line_coordinate(attrs, kernel::attributes::key::y1, vh)),
                  line(line_coordinate(attrs, kernel::attributes::key::x2, vw),
                       line_coordinate(attrs, kernel::attributes::key::y2, vh))};
    case NodeKind::SvgRect: {
      const float x = len(prop::x, vw), y = len(prop::y, vh);
      const float w = len(prop::width, vw), h = len(prop::height, vh);
      if (!(w > 0) || !(h > 0)) return std::nullopt;
      const auto [rx_in, ry_in] = corner_radii(s, vw, vh);
      const auto usable = [](std::optional<float> v) { return v && *v >= 0 ? v : std::nullopt; };
      float rx = usable(rx_in).or_else([&] { return usable(ry_in); }).value_or(0);
      float ry = usable(ry_in).or_else([&] { return usable(rx_in); }).value_or(0);
      rx = std::min(rx, w / 2);
      ry = std::min(ry, h / 2);
      const float right = x + w, bottom = y + h;
      if (rx > 0 && ry > 0) {
        const float kx = kQuarter * rx, ky = kQuarter * ry;
        return Path{move(x + rx, y),
                    line(right - rx, y),
                    cubic(right - rx + kx, y, right, y + ry - ky, right, y + ry),
                    line(right, bottom - ry),
                    cubic(right, bottom - ry + ky, right - rx + kx, bottom, right - rx, bottom),
                    line(x + rx, bottom),
                    cubic(x + rx - kx, bottom, x, bottom - ry + ky, x, bottom - ry),
                    line(x, y + ry),
                    cubic(x, y + ry - ky, x + rx - kx, y, x + rx, y),
                    close()};
      }
      return Path{move(x, y), line(right, y), line(right, bottom), line(x, bottom), close()};
    }
    case NodeKind::SvgEllipse: {
      auto [rx, ry] = corner_radii(s, vw, vh);
      if (!rx) rx = ry;
      if (!ry) ry = rx;
      if (!rx || !ry || !(*rx > 0) || !(*ry > 0)) return std::nullopt;
      return ellipse_path(len(prop::cx, vw), len(prop::cy, vh), *rx, *ry);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<float> svg_position_value(std::string_view text, float basis) {
  if (auto n = num::parse_f32(text)) return std::isfinite(*n) ? std::optional<float>(*n) : std::nullopt;
  const auto length = style::parse_length_percentage_text(text);
  if (!length) return std::nullopt;
  float v = 0;
  if (length->tag == style::LengthTag::Px)
    v = length->value;
  else if (length->tag == style::LengthTag::Percent)
    v = length->value * basis / 100;
  else
    return std::nullopt;
  return std::isfinite(v) ? std::optional<float>(v) : std::nullopt;
}

float svg_position_text(std::string_view text, float basis) { return svg_position_value(text, basis).value_or(0); }

std::optional<Path> circle_path(float cx, float cy, float r) {
  if (!(r > 0)) return std::nullopt;
  return ellipse_path(cx, cy, r, r);
}

std::optional<std::string_view> path_data_source(const SceneBuilder& b, std::uint32_t slot) {
  return arena::attribute_text(b.arena.attributes_of(slot), kernel::attributes::key::d);
}

std::pair<std::optional<float>, std::optional<float>> corner_radii(const style::StyleRecord& s, float vw, float vh) {
  return {resolve_svg_length(s, prop::rx, vw), resolve_svg_length(s, prop::ry, vh)};
}

std::optional<ShapeOutline> shape_outline(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                          float vw, float vh) {
  if (b.failed() || !b.arena.is_live(slot)) return std::nullopt;
  // Running geometry motions apply to a private copy of the style.
  static constexpr std::pair<MotionKind, style::PropertyId> kAnimated[] = {
      {MotionKind::CentreX, prop::cx}, {MotionKind::CentreY, prop::cy}, {MotionKind::X, prop::x},
      {MotionKind::Y, prop::y},        {MotionKind::RadiusX, prop::rx}, {MotionKind::RadiusY, prop::ry},
  };
  std::optional<style::StyleRecord> animated;
  for (const auto& [kind, property] : kAnimated)
    if (auto v = finite_motion(b.motion, slot, b.arena.generation_of(slot), kind)) {
      if (!animated) animated = style;
      (void)style::parse_style_value(*animated, property, style::StyleInput::number((*v)[0]));
    }
  ShapeOutline out;
  auto path = outline_path(b, slot, b.arena.kind_of(slot), animated ? *animated : style, vw, vh, out.circle);
  if (!path) return std::nullopt;
  if (!b.limits.charge_units(path->size())) return std::nullopt;
  out.commands = std::move(*path);
  return out;
}

}  // namespace kernel::svg
