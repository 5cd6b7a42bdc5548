#pragma once
// The shapes text flows around: ShapeValue as an author writes it in
// `shape_outside`, and ExclusionShape, a shape resolved to absolute
// coordinates (points, y downwards). The operations on them live beside the
// text flow; this header holds only the types, which the node arena, block
// flow and the writers share.

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace textflow {

struct LengthPercentage {
  enum Unit : std::uint32_t { Points = 0, Percent = 1 };
  Unit unit = Points;
  float value = 0;  // always finite
  friend bool operator==(const LengthPercentage&, const LengthPercentage&) = default;
};

struct ShapeRadius {
  enum Kind : std::uint32_t { Points = 0, Percent = 1, ClosestSide = 2, FarthestSide = 3 };
  Kind kind = Points;
  float value = 0;  // Points and Percent only; never negative
  friend bool operator==(const ShapeRadius&, const ShapeRadius&) = default;
};

struct ShapeValue {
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
    LengthPercentage top, right, bottom, left;
    LengthPercentage round;  // 0 points when not written
    friend bool operator==(const Inset&, const Inset&) = default;
  };
  struct Polygon {
    bool evenodd = false;
    std::vector<std::pair<LengthPercentage, LengthPercentage>> points;  // 1 to 64
    friend bool operator==(const Polygon&, const Polygon&) = default;
  };
  std::variant<None, Circle, Ellipse, Inset, Polygon> v;
  friend bool operator==(const ShapeValue&, const ShapeValue&) = default;
};

enum class FillRule : std::uint8_t { NonZero = 0, EvenOdd = 1 };

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct SpanRow {
  float left = 0, right = 0;
  friend bool operator==(const SpanRow&, const SpanRow&) = default;
};

// A resolved shape. The point and row lists are immutable and shared between
// copies (and threads). An invalid shape can still be stored, copied and
// written; it blocks nothing.
struct ExclusionShape {
  struct Circle {
    float cx = 0, cy = 0, r = 0;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  struct Ellipse {
    float cx = 0, cy = 0, rx = 0, ry = 0;
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
  };
  struct RoundRect {
    float x = 0, y = 0, width = 0, height = 0, radius = 0;
    friend bool operator==(const RoundRect&, const RoundRect&) = default;
  };
  struct Polygon {
    FillRule fill_rule = FillRule::NonZero;
    std::shared_ptr<const std::vector<Point>> points;
    friend bool operator==(const Polygon& a, const Polygon& b) {
      return a.fill_rule == b.fill_rule && list_eq(a.points, b.points);
    }
  };
  struct Spans {
    float x = 0, y = 0, row_height = 0;
    std::shared_ptr<const std::vector<SpanRow>> rows;
    friend bool operator==(const Spans& a, const Spans& b) {
      return a.x == b.x && a.y == b.y && a.row_height == b.row_height && list_eq(a.rows, b.rows);
    }
  };
  std::variant<Circle, Ellipse, RoundRect, Polygon, Spans> v;
  friend bool operator==(const ExclusionShape&, const ExclusionShape&) = default;

  // Shared lists compare by content; a missing list equals an empty one. (The
  // nested types' comparisons use it, so it cannot be private.)
  template <typename T>
  static bool list_eq(const std::shared_ptr<const std::vector<T>>& a,
                      const std::shared_ptr<const std::vector<T>>& b) {
    std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
    return na == nb && (na == 0 || *a == *b);
  }
};

// Left, top, right, bottom; the empty rectangle is all zeros.
struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace textflow
