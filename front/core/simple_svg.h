#pragma once
// A simple vector island (filled or stroked paths with plain colours) as the
// binary frame carries it. Paths stay in the record's bytes and are rebuilt
// from `payload` when drawn.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "front/core/batch_op.h"

namespace front::core {

struct SimpleSvgPaint {
  enum class Tag : std::uint8_t { none, fixed, lightDark } tag = Tag::none;
  std::array<std::uint8_t, 8> bytes{};  // rgba (light), then rgba (dark)
  bool isPresent() const { return tag != Tag::none; }
  // Red, green, blue, alpha on 0..1 in sRGB; none for `none`.
  std::optional<std::array<double, 4>> color(bool dark) const;
  bool operator==(const SimpleSvgPaint&) const = default;
};

struct SimpleSvgShape {
  std::int64_t uid = 0;
  std::uint32_t node = 0;
  std::uint64_t digest = 0;
  float opacity = 1;
  double positionX = 0, positionY = 0;
  SimpleSvgPaint fill, stroke;
  double lineWidth = 0;
  std::uint8_t lineCap = 0, lineJoin = 0;
  double miterLimit = 4;
  bool evenOdd = false, passes = false, pressable = false, hoverable = false;
  bool hitFill = false, hitStroke = false, hitBounds = false;
  std::int64_t segOffset = 0;
  std::int64_t segCount = 0;
  bool operator==(const SimpleSvgShape&) const = default;
};

struct SimpleSvgScene {
  Rect box;
  bool clip = false;
  std::optional<std::array<double, 6>> view;  // a, b, c, d, tx, ty
  std::vector<SimpleSvgShape> shapes;
  Bytes payload;
};

// One segment of a shape's path, rebuilt from the scene's payload.
struct SvgSegment {
  enum class Tag : std::uint8_t { move, line, curve, close } tag = Tag::close;
  std::array<float, 6> v{};
};
std::vector<SvgSegment> shape_path(const SimpleSvgScene& scene, const SimpleSvgShape& shape);

}  // namespace front::core
