#pragma once
// The operations on exclusion shapes (textflow/shapes.h holds the types):
// reading and writing `shape-outside` values, and the questions text flow
// asks of a resolved shape: its bounds and the span it blocks in a band.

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

#include "textflow/shapes.h"

namespace textflow {

namespace shape_value {
using None = ShapeValue::None;
using Circle = ShapeValue::Circle;
using Ellipse = ShapeValue::Ellipse;
using Inset = ShapeValue::Inset;
using Polygon = ShapeValue::Polygon;
}  // namespace shape_value

namespace shape {
using Circle = ExclusionShape::Circle;
using Ellipse = ExclusionShape::Ellipse;
using RoundRect = ExclusionShape::RoundRect;
using Polygon = ExclusionShape::Polygon;
using Spans = ExclusionShape::Spans;
}  // namespace shape

inline constexpr std::size_t kMaxParsedPolygonPoints = 64;
// A resolved polygon with more points blocks nothing: the sweep is quadratic
// in the point count.
inline constexpr std::size_t kMaxShapePolygonPoints = 1024;

// Builders for the shared-list kinds.
ExclusionShape make_polygon(FillRule rule, std::vector<Point> points);
ExclusionShape make_spans(float x, float y, float row_height, std::vector<SpanRow> rows);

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
