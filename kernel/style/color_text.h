#pragma once
// Colour text: the CSS colour syntax this build reads, the system colour
// roles by name, and the style text of a colour value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/style/color.h"

namespace kernel::style {

// What the colour text reader gives: an 8-bit sRGB colour with its alpha,
// currentcolor, or a colour given in another space (lab(), lch(), oklab(),
// oklch(), color()) with its components as written, for the wide-colour
// table.
enum class WideSpace : std::uint8_t {
  Lab,
  Lch,
  Oklab,
  Oklch,
  Srgb,
  SrgbLinear,
  DisplayP3,
  A98Rgb,
  ProphotoRgb,
  Rec2020,
  Xyz,
  XyzD50,
  XyzD65,
};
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
std::optional<ColorRecord> parse_color_text(std::string_view text, bool clamp);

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
