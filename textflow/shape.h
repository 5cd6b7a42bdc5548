#pragma once
// Exclusion shapes: the `shape-outside` value as written (`ShapeValue`) and
// the resolved shape in absolute coordinates (`ExclusionShape`), with the
// questions text flow asks of a shape: its bounds and the span it blocks in a
// horizontal band.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace textflow {

struct LengthPercentage {
  enum Unit : std::uint32_t { Points = 0, Percent = 1 };
  std::uint32_t unit = Points;
  float value = 0;
  friend bool operator==(const LengthPercentage&, const LengthPercentage&) = default;
};

struct ShapeRadius {
  enum Kind : std::uint32_t { Points = 0, Percent = 1, ClosestSide = 2, FarthestSide = 3 };
  std::uint32_t kind = ClosestSide;
  float value = 0;
  friend bool operator==(const ShapeRadius&, const ShapeRadius&) = default;
};

namespace shape_value {
struct None {
  friend bool operator==(const None&, const None&) = default;
};
struct Circle {
  LengthPercentage x, y;
  ShapeRadius radius;
  friend bool operator==(const Circle&, const Circle&) = default;
};
struct Ellipse {
  LengthPercentage x, y;
  ShapeRadius rx, ry;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
struct Inset {
  LengthPercentage top, right, bottom, left, round;
  friend bool operator==(const Inset&, const Inset&) = default;
};
struct PolygonPoint {
  LengthPercentage x, y;
  friend bool operator==(const PolygonPoint&, const PolygonPoint&) = default;
};
struct Polygon {
  bool evenodd = false;
  std::vector<PolygonPoint> points;  // 1 to kMaxParsedPolygonPoints
  friend bool operator==(const Polygon&, const Polygon&) = default;
};
}  // namespace shape_value

using ShapeValue = std::variant<shape_value::None, shape_value::Circle, shape_value::Ellipse,
                                shape_value::Inset, shape_value::Polygon>;

inline constexpr std::size_t kMaxParsedPolygonPoints = 64;
// A resolved polygon with more points blocks nothing: the sweep is quadratic
// in the point count.
inline constexpr std::size_t kMaxShapePolygonPoints = 1024;

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct SpanRow {
  float left = 0, right = 0;
  friend bool operator==(const SpanRow&, const SpanRow&) = default;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

namespace shape {
struct Circle {
  float cx = 0, cy = 0, r = 0;
};
struct Ellipse {
  float cx = 0, cy = 0, rx = 0, ry = 0;
};
struct RoundRect {
  float x = 0, y = 0, width = 0, height = 0, radius = 0;
};
// The point and row lists are immutable and shared between copies (the count
// is atomic, so shapes move freely between threads).
struct Polygon {
  FillRule fill_rule = FillRule::NonZero;
  std::shared_ptr<const std::vector<Point>> points;
};
struct Spans {
  float x = 0, y = 0, row_height = 0;
  std::shared_ptr<const std::vector<SpanRow>> rows;
};
}  // namespace shape

using ExclusionShape =
    std::variant<shape::Circle, shape::Ellipse, shape::RoundRect, shape::Polygon, shape::Spans>;

// Builders for the shared-list kinds.
ExclusionShape make_polygon(FillRule rule, std::vector<Point> points);
ExclusionShape make_spans(float x, float y, float row_height, std::vector<SpanRow> rows);

struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Span {
  float left = 0, right = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// 64-bit result to 32 bits: NaN becomes 0, then clamp to the float range.
float narrow(double v);

bool shape_is_valid(const ExclusionShape& s);

std::optional<ShapeValue> parse_shape_value(std::string_view text);
std::string write_shape_css(const ShapeValue& value);
void write_shape_json(const ExclusionShape& s, std::string& out);
Rect shape_bounds(const ExclusionShape& s);
std::optional<Span> blocked_span(const ExclusionShape& s, double top, double bottom);
using SlabVisitor = std::function<void(double left, double right)>;
void polygon_slab_spans(std::span<const Point> points, bool evenodd, double top, double bottom,
                        const SlabVisitor& visit);
ExclusionShape translate_shape(const ExclusionShape& s, float dx, float dy);

}  // namespace textflow
