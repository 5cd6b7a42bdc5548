#pragma once
// Colour text: the CSS colour syntax this build reads, the system colour
// roles by name, and the style text of a colour value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "color/color.h"
#include "kernel/style/color.h"

namespace kernel::style {

// What the colour text reader gives: an 8-bit sRGB colour with its alpha,
// currentcolor, or a colour given in another space (lab(), lch(), oklab(),
// oklch(), color()) with its components, for the wide-colour table. The
// spaces are the colour library's.
using WideSpace = color::ColorSpace;
struct ColorRecord {
  enum Kind : std::uint8_t { Plain = 0, Wide = 2, CurrentColor = 3 };
  Kind kind = Plain;
  std::uint8_t r = 0, g = 0, b = 0;
  double alpha = 1;
  // Wide: the space, three components and the missing-component bits
  // (bit 0 to 2 the components, bit 3 the alpha).
  WideSpace space = WideSpace::Srgb;
  double components[3] = {0, 0, 0};
  std::uint8_t missing = 0;
};
// The colour function text of a wide colour, "none" for missing components.
std::string serialize_color(const ColorRecord& wide);
// With clamp, lightness and chroma of lab(), lch(), oklab() and oklch() are
// brought into their ranges.
std::optional<ColorRecord> parse_color_text(std::string_view text, bool clamp);
// A record as the colour library's absolute colour (a plain one in sRGB).
color::AbsoluteColor absolute_of(const ColorRecord& record);

// "light-dark(a, b)": the two halves, trimmed.
std::optional<std::pair<std::string_view, std::string_view>> split_light_dark(
    std::string_view text);

// A plain colour as packed RGBA (0xRRGGBBAA).
std::optional<std::uint32_t> parse_style_color(std::string_view text);

// The index of a system colour role named by the text (0 to 43).
std::optional<std::uint8_t> parse_role_name(std::string_view text);

// The colour value of a colour property's text: a role, a light-dark pair,
// or a plain colour.
std::optional<Color> resolve_color_value(std::string_view text);

// The style text of a colour: the kernel form, read back by the colour
// readers, or the portable form, in which accent-following roles become
// custom-property references with fallbacks.
void write_color_css(std::string& out, const Color& color, bool kernel_form);
bool role_follows_accent(std::uint8_t role);

}  // namespace kernel::style
