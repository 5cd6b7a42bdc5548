#pragma once
// Clip-path values as the motion engine animates them: none, a path, a
// polygon, a rounded inset, a circle or an ellipse; their text, checks and
// interpolation.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "motion/path.h"

namespace motion {

struct ClipLength {
  double px = 0;
  double percent = 0;
  friend bool operator==(const ClipLength&, const ClipLength&) = default;
};

struct ClipRadius {
  std::uint64_t tag = 0;  // 0 explicit length, 1 closest-side, 2 farthest-side
  ClipLength length;
  friend bool operator==(const ClipRadius&, const ClipRadius&) = default;
};

enum class ClipKind : std::uint8_t { None = 0, Path = 1, Polygon = 2, Inset = 3, Circle = 4, Ellipse = 5 };

struct ClipValue {
  ClipKind kind = ClipKind::None;
  std::uint8_t fill_rule = 0;  // 0 nonzero, 1 evenodd
  std::vector<PathCommand> path;
  std::vector<std::array<ClipLength, 2>> points;
  std::array<ClipLength, 4> insets{};
  std::array<ClipLength, 4> radii_x{};  // top-left, top-right, bottom-right, bottom-left
  std::array<ClipLength, 4> radii_y{};
  ClipLength cx, cy;
  ClipRadius rx, ry;  // a circle's radius is rx
  friend bool operator==(const ClipValue&, const ClipValue&) = default;
};

inline constexpr std::size_t kMaxClipPathCommands = 2048;
inline constexpr std::size_t kMaxClipPolygonPoints = 1024;

enum class ClipError : std::uint8_t { NonFinite, TooManyPathCommands, TooManyPolygonPoints, InvalidClip };

std::optional<ClipValue> parse_clip_value(std::string_view text);
std::optional<ClipError> check_clip_value(const ClipValue& value);
bool clip_value_is_finite(const ClipValue& value);
bool clip_values_interpolable(const ClipValue& a, const ClipValue& b);
ClipValue lerp_clip_value(const ClipValue& a, const ClipValue& b, double t);

}  // namespace motion
