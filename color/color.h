#pragma once
// Colour text and colour values: CSS Color 4 colour syntax into colour
// values, conversion between colour spaces through linear-light sRGB, colour
// text written back, and colour mixing. Pure computation: no state, any
// thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace color {

enum class ColorSpace : std::uint8_t {
  Srgb = 0,
  SrgbLinear = 1,
  DisplayP3 = 2,
  DisplayP3Linear = 3,
  A98Rgb = 4,
  ProphotoRgb = 5,
  Rec2020 = 6,
  XyzD50 = 7,
  XyzD65 = 8,
  Lab = 9,
  Lch = 10,
  Oklab = 11,
  Oklch = 12,
  Rec2100Pq = 13,
  Rec2100Hlg = 14,
  Rec2100Linear = 15,
  Hsl = 16,
  Hwb = 17,
};

struct ColorSpaceInfo {
  ColorSpace space;
  std::string_view name;  // as written in color() and by serialize_color
  bool color_function;    // a color() space
};

// One row per space, in code order.
inline constexpr ColorSpaceInfo kColorSpaces[] = {
    {ColorSpace::Srgb, "srgb", true},
    {ColorSpace::SrgbLinear, "srgb-linear", true},
    {ColorSpace::DisplayP3, "display-p3", true},
    {ColorSpace::DisplayP3Linear, "display-p3-linear", true},
    {ColorSpace::A98Rgb, "a98-rgb", true},
    {ColorSpace::ProphotoRgb, "prophoto-rgb", true},
    {ColorSpace::Rec2020, "rec2020", true},
    {ColorSpace::XyzD50, "xyz-d50", true},
    {ColorSpace::XyzD65, "xyz-d65", true},
    {ColorSpace::Lab, "lab", false},
    {ColorSpace::Lch, "lch", false},
    {ColorSpace::Oklab, "oklab", false},
    {ColorSpace::Oklch, "oklch", false},
    {ColorSpace::Rec2100Pq, "rec2100-pq", true},
    {ColorSpace::Rec2100Hlg, "rec2100-hlg", true},
    {ColorSpace::Rec2100Linear, "rec2100-linear", true},
    {ColorSpace::Hsl, "hsl", false},
    {ColorSpace::Hwb, "hwb", false},
};

constexpr const ColorSpaceInfo& color_space_info(ColorSpace s) { return kColorSpaces[static_cast<std::size_t>(s)]; }

struct AbsoluteColor {
  double c0 = 0, c1 = 0, c2 = 0;
  double alpha = 1;
  ColorSpace space = ColorSpace::Srgb;
  std::array<bool, 4> missing{};  // c0, c1, c2, alpha
  bool operator==(const AbsoluteColor&) const = default;
};

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0;
  double alpha = 1;
  bool operator==(const Rgba8&) const = default;
};

struct ParsedColor {
  enum class Kind : std::uint8_t { NoColor, Legacy, Absolute, CurrentColor };
  Kind kind = Kind::NoColor;
  Rgba8 rgba;             // Legacy only
  AbsoluteColor absolute;  // Legacy and Absolute

  explicit operator bool() const { return kind != Kind::NoColor; }
};

struct ColorComponent {
  enum class Kind : std::uint8_t { Number, Percentage, Angle };
  Kind kind = Kind::Number;
  double value = 0;  // an angle in degrees
  bool operator==(const ColorComponent&) const = default;
};

struct ColorArguments {
  std::array<std::string_view, 3> components;
  std::optional<std::string_view> alpha;
  bool comma_form = false;
};

ParsedColor parse_color(std::string_view text, bool clamp);
std::optional<ColorComponent> parse_color_component(std::string_view text);
std::optional<double> parse_alpha_component(std::optional<std::string_view> text);
std::optional<std::pair<std::string_view, std::string_view>> split_light_dark(std::string_view text);
std::string_view trim_ascii_whitespace(std::string_view text);
std::optional<ColorArguments> split_color_arguments(std::string_view text);
std::optional<ColorSpace> color_space_from_name(std::string_view name);
bool is_number_syntax(std::string_view text);

struct Rgb {
  double r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
Rgb hsl_to_srgb(double hue, double saturation, double lightness);
Rgb hwb_to_srgb(double hue, double whiteness, double blackness);

// Reduced into 0 up to but excluding 360.
double reduce_hue(double hue);

// Conversion.
enum class InterpolationSpace : std::uint8_t {
  Srgb = 0,
  SrgbLinear = 1,
  DisplayP3 = 2,
  DisplayP3Linear = 3,
  A98Rgb = 4,
  ProphotoRgb = 5,
  Rec2020 = 6,
  Lab = 7,
  Oklab = 8,
  XyzD50 = 9,
  XyzD65 = 10,
  Hsl = 11,
  Hwb = 12,
  Lch = 13,
  Oklch = 14,
};

struct InterpolationSpaceInfo {
  InterpolationSpace space;
  std::string_view name;
  ColorSpace color_space;
  int hue_index;  // -1 for rectangular spaces
};

inline constexpr InterpolationSpaceInfo kInterpolationSpaces[] = {
    {InterpolationSpace::Srgb, "srgb", ColorSpace::Srgb, -1},
    {InterpolationSpace::SrgbLinear, "srgb-linear", ColorSpace::SrgbLinear, -1},
    {InterpolationSpace::DisplayP3, "display-p3", ColorSpace::DisplayP3, -1},
    {InterpolationSpace::DisplayP3Linear, "display-p3-linear", ColorSpace::DisplayP3Linear, -1},
    {InterpolationSpace::A98Rgb, "a98-rgb", ColorSpace::A98Rgb, -1},
    {InterpolationSpace::ProphotoRgb, "prophoto-rgb", ColorSpace::ProphotoRgb, -1},
    {InterpolationSpace::Rec2020, "rec2020", ColorSpace::Rec2020, -1},
    {InterpolationSpace::Lab, "lab", ColorSpace::Lab, -1},
    {InterpolationSpace::Oklab, "oklab", ColorSpace::Oklab, -1},
    {InterpolationSpace::XyzD50, "xyz-d50", ColorSpace::XyzD50, -1},
    {InterpolationSpace::XyzD65, "xyz-d65", ColorSpace::XyzD65, -1},
    {InterpolationSpace::Hsl, "hsl", ColorSpace::Hsl, 0},
    {InterpolationSpace::Hwb, "hwb", ColorSpace::Hwb, 0},
    {InterpolationSpace::Lch, "lch", ColorSpace::Lch, 2},
    {InterpolationSpace::Oklch, "oklch", ColorSpace::Oklch, 2},
};

constexpr const InterpolationSpaceInfo& interpolation_space_info(InterpolationSpace s) {
  return kInterpolationSpaces[static_cast<std::size_t>(s)];
}

Rgb convert_color(const AbsoluteColor& color);
std::array<double, 3> convert_from_linear_srgb(const Rgb& linear, InterpolationSpace space);
Rgb interpolation_space_to_linear_srgb(const std::array<double, 3>& components, InterpolationSpace space);
Rgba8 color_to_srgb8(const AbsoluteColor& color);

// sRGB transfer, sign-preserving.
double srgb_decode(double v);
double srgb_encode(double v);

// Writing and mixing.
std::string serialize_color(const AbsoluteColor& color);

enum class HueInterpolation : std::uint8_t { Shorter = 0, Longer = 1, Increasing = 2, Decreasing = 3 };

struct MixEntry {
  AbsoluteColor color;
  std::optional<double> percentage;
};

struct InterpolationColor {
  std::array<double, 3> components{};
  double alpha = 1;
  bool powerless = false;
  bool same_space = false;
};

InterpolationColor color_in_interpolation_space(const AbsoluteColor& color, InterpolationSpace space);
std::optional<AbsoluteColor> mix_colors(const std::vector<MixEntry>& entries, InterpolationSpace space,
                                        HueInterpolation method);

}  // namespace color
