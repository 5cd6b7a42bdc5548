#pragma once
// The kernel's colour value: a kind byte and that kind's payload. Colours too
// large for these few bytes live in process-wide registries and are referred
// to by index or handle.

#include <array>
#include <cstdint>

namespace kernel::style {

enum class ColorKind : std::uint8_t {
  Rgba = 0,       // 0xRRGGBBAA
  LightDark = 1,  // light then dark, each 0xRRGGBBAA
  Role = 2,       // a system colour role, 0 to 43
  Named = 3,      // an entry of the named-colour table
  Wide = 4,       // a wide-colour handle: slot in the low 12 bits, generation above
  LinearRgb = 5,  // extended linear sRGB, 11 fraction bits, alpha 0 to 255
  Profiled = 6,   // an entry of the profiled-colour table
  None = 255,     // no colour: a failed lookup or parse; never stored
};

struct Color {
  ColorKind kind = ColorKind::None;
  std::uint32_t rgba = 0;                // Rgba; the light side of LightDark
  std::uint32_t dark = 0;                // the dark side of LightDark
  std::uint16_t index = 0;               // Role, Named, Wide, Profiled
  std::array<std::int16_t, 3> linear{};  // LinearRgb
  std::uint8_t alpha = 0;                // LinearRgb

  static Color from_rgba(std::uint32_t v) { return {ColorKind::Rgba, v}; }
  static Color light_dark(std::uint32_t light, std::uint32_t dark_side) {
    return {ColorKind::LightDark, light, dark_side};
  }
  static Color role(std::uint8_t r) { return {ColorKind::Role, 0, 0, r}; }
  static Color none() { return {}; }
  // Components in extended linear sRGB: clamped to -16..15.999, times 2048,
  // rounded half away from zero; alpha clamped to 0..1, times 255, rounded.
  static Color linear_rgb(double r, double g, double b, double a);

  bool is_none() const { return kind == ColorKind::None; }

  // Equal kinds and equal payloads of that kind; registry references are
  // equal only by index or handle.
  friend bool operator==(const Color& a, const Color& b);
};

}  // namespace kernel::style
