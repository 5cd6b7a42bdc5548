// Clip shapes in the three forms the kernel needs: CSS text (style records,
// reports, lift shapes), the canonical geometry record the host and the SVG
// lowering share, and the kernel's own path form for hit testing and SVG
// clipping; plus the polyline and ellipse path builders.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/chrome/path_geometry.h"
#include "motion/clip.h"

namespace kernel::chrome {

// One command of a path given as a command list: its letter and numbers.
struct ClipListCommand {
  char letter = 'M';
  std::vector<float> numbers;
};

// A `clip_path` value: a basic shape (the motion engine's value), an SVG
// clip path by id, or a path as a command list or in the motion engine's
// parsed form.
struct ClipSource {
  std::optional<motion::ClipValue> shape;
  std::optional<std::string> id;
  std::vector<ClipListCommand> commands;
  std::vector<motion::PathCommand> parsed;
  bool evenodd = false;
};

std::string clip_css_text(const ClipSource& value);

struct ClipSegment {
  char tag = 'M';  // M, L, C or Z with 2, 2, 6 or 0 numbers
  std::array<float, 6> v{};
  friend bool operator==(const ClipSegment&, const ClipSegment&) = default;
};
struct CanonicalClip {
  std::uint8_t fill_rule = 0;  // 0 nonzero, 1 evenodd
  std::vector<ClipSegment> segments;
  std::shared_ptr<const std::vector<motion::PathCommand>> commands;  // a path's source
  std::shared_ptr<const motion::ClipValue> shape;                    // other shapes
};

// None for a non-finite number, a path that does not begin with a move or
// that the path builder refuses, or a polygon without points.
std::optional<CanonicalClip> canonical_clip(const motion::ClipValue& shape);

inline constexpr std::string_view kCanonicalClipPath = "internal error: entered unreachable code: canonical clip path";
// A segment tag other than M, L, C or Z is an internal fault.
Path clip_path_commands(const std::vector<ClipSegment>& segments);
Path polyline_commands(const std::vector<PathPoint>& points, bool closed);
// Mode 1: a circle unless the second radius is given; another mode needs
// the second radius and uses it for both. None for a radius not above 0.
std::optional<Path> ellipse_commands(int mode, bool second_radius, float cx, float cy, float a, float b);

}  // namespace kernel::chrome
