#pragma once
// The attribute-level rules of SVG gradients: numbers and percentages,
// stop offsets, units, spread, the linear and focal geometry with their
// defaults, and when a padded gradient paints as one colour. The resolver
// that walks `href` template chains in the arena reads attributes with these.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kernel::svg {

// A number in px (absolute units converted: px, in, cm, mm, pt, pc) or a
// percentage; none for anything else.
struct LengthOrPercent {
  bool percent = false;
  double value = 0;
};
std::optional<LengthOrPercent> svg_length_or_percent(std::string_view text);

// Each stop's `offset` (missing or unreadable: 0), percentages divided by
// 100, clamped to 0..1 and never below the previous stop's.
std::vector<float> normalise_stop_offsets(const std::vector<std::optional<std::string_view>>& offsets);

enum class SpreadMethod : std::uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
SpreadMethod spread_method_of(std::optional<std::string_view> text);
// "userSpaceOnUse", byte for byte; anything else is objectBoundingBox.
bool gradient_user_space(std::optional<std::string_view> gradient_units);

struct GradientBases {
  float width = 1, height = 1, diagonal = 1;  // 1, 1, 1 in bounding-box units
};
// The diagonal base of a user-space viewport: sqrt((w² + h²) / 2).
GradientBases user_space_bases(float viewport_width, float viewport_height);

// x1, y1, x2, y2 with the defaults 0, 0, 100%, 0 (an unreadable value counts
// as its default).
std::array<float, 4> linear_geometry(std::optional<std::string_view> x1, std::optional<std::string_view> y1,
                                     std::optional<std::string_view> x2, std::optional<std::string_view> y2,
                                     const GradientBases& bases);
// fx and fy default to cx and cy, fr to 0; present but unreadable counts as 0.
std::array<float, 3> focal_geometry(std::optional<std::string_view> fx, std::optional<std::string_view> fy,
                                    std::optional<std::string_view> fr, float cx, float cy, const GradientBases& bases);

// A padded gradient that paints as its last stop: linear with equal end
// points, radial with r ≤ 0, fr ≤ 0 and the focus at the centre.
bool paints_as_last_stop(bool radial, const std::array<float, 6>& geometry, SpreadMethod spread);

}  // namespace kernel::svg
