#pragma once
// Values of date and time inputs as milliseconds, the intrinsic sizes of
// native control leaves, and the shading of inset borders.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "kernel/style/computed.h"

namespace kernel::chrome {

// Input kinds: 6 date, 7 time, 8 date and time. Milliseconds from
// 1970-01-01 UTC (dates) or from midnight (times).
std::optional<__int128> control_value_millis(std::uint8_t input_kind, std::string_view text);
std::pair<float, float> control_intrinsic_size(std::uint8_t control_kind);

// 0xRRGGBBAA darkened (top and left of an inset border) or lightened.
std::uint32_t shade_rgba8(std::uint32_t rgba, bool darken);
// The four painted border colours, top, right, bottom, left: inset sides
// shaded, sides without a colour taking the current colour.
std::array<style::Color, 4> inset_border_colors(const style::ComputedStyle& style, const style::Color& current);

}  // namespace kernel::chrome
