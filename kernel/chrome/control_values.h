#pragma once
// Values of date and time inputs as milliseconds, the intrinsic sizes of
// native control leaves, and the shading of inset borders.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/style/color_text.h"
#include "kernel/style/computed.h"

namespace kernel::chrome {

// Input kinds: 6 date, 7 time, 8 date and time. Milliseconds from
// 1970-01-01 UTC (dates) or from midnight (times).
std::optional<__int128> control_value_millis(std::uint8_t input_kind, std::string_view text);
std::pair<float, float> control_intrinsic_size(std::uint8_t control_kind);

// 0xRRGGBBAA darkened (top and left of an inset border) or lightened.
std::uint32_t shade_rgba8(std::uint32_t rgba, bool darken);
// One side of a wide colour darkened or lightened in linear sRGB, written
// as srgb-linear colour text with the colour's alpha; none when the colour's
// space is not one that converts.
std::optional<std::string> shade_wide_color(const style::ColorRecord& color, bool darken);

// A colour resolved to 8-bit sRGB with the built-in role colours: one
// colour (kind 0), a light and a dark colour (kind 1), or neither.
struct ResolvedRgba8 {
  std::uint8_t kind = 2;
  std::uint32_t first = 0, second = 0;
};
using ColorResolver = ResolvedRgba8 (*)(const style::Color& color);

// The four painted border colours, top, right, bottom, left: inset sides
// shaded, sides without a colour taking the current colour. Roles, named
// and linear colours are shaded through `resolve`; without one they are
// painted unshaded. Wide colours are shaded in their own space and interned
// as a new wide colour (unshaded when the table refuses it); profiled
// colours are never shaded.
std::array<style::Color, 4> inset_border_colors(const style::ComputedStyle& style, const style::Color& current,
                                                ColorResolver resolve = nullptr);

}  // namespace kernel::chrome
