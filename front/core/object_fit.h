#pragma once
// Where boxed content goes (the five object-fit modes and a position), and
// icons given as compact path text ("M 0 0 L 10 0 Z; ..." in a view box).

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "front/core/batch_op.h"
#include "front/core/simple_svg.h"

namespace front::core {

// "cover", "contain" (and every other text), "none", "fill", "scale-down".
Rect object_fit_rect(std::string_view fit, const std::vector<BatchValue>* position, double width, double height,
                     const Rect& box);

namespace icon_path {
// One subpath: move, line, curve and close commands; none when a command
// fails or nothing was drawn.
std::optional<std::vector<SvgSegment>> path(std::string_view text);
// The subpaths separated by ";", failing ones skipped.
std::vector<std::vector<SvgSegment>> paths(std::string_view text);
Rect view_box(std::string_view text);
bool even_odd(const std::optional<std::string>& rule);
std::pair<double, double> fitted_size(const Rect& view_box, double point_size);
// a, b, c, d, tx, ty: the source centred in the destination, undistorted.
std::array<double, 6> aspect_fit_transform(const Rect& from, const Rect& into);
Rect fit_rect(std::string_view fit, const std::vector<BatchValue>* position, const Rect& view_box,
              double point_size, const Rect& box);
}  // namespace icon_path

// Inline-run questions of node views.
bool inline_is_link(const InlineText& t);
bool inline_has_hit_slop(const InlineText& t);
// Opacity layers (identifier, factor), outermost first, for a run nested in
// inline parents found in `runs` by identifier.
std::vector<std::pair<std::uint32_t, double>> opacity_groups(const InlineText& t,
                                                             const std::map<std::uint32_t, InlineText>& runs);

}  // namespace front::core
