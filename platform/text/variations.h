// Variation axes: requested axis values, the axes a font has, the values a
// registered face or an existing font is set at, the CSS weight of a font,
// and fonts for weights between the nine named weights.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/text/face.h"

namespace platform::text {

struct Font;
struct RegisteredFace;

struct FontAxis {
  std::uint32_t tag = 0;
  float value = 0;
  bool operator==(const FontAxis&) const = default;
};

// At the head of an axis list: optical sizing is off. Never applied.
inline constexpr FontAxis kOpticalSizingOff{tag_of("opsz"),
                                            -std::numeric_limits<float>::infinity()};
bool is_marker(const FontAxis& axis);
bool optical_sizing_off(std::span<const FontAxis> axes);

// The axes of a measurement request's run record (count at byte 44, at most
// 8; tags at 48, values at 80; the marker first when byte 112 is set).
std::vector<FontAxis> axes_of_record(std::span<const std::uint8_t> record);

// The axis list as it appears in font cache keys, e.g. "2003265652=700.0".
std::string axis_text(std::span<const FontAxis> axes);

// The axes of an 'fvar' table, or none when the table is short or
// inconsistent. Limits are truncated to four decimal places.
std::optional<std::vector<VariationAxis>> axes_of_fvar(std::span<const std::uint8_t> table);

using AxisValues = std::map<std::uint32_t, float>;

// The axis values a registered face is set at for a weight, axis list,
// stretch and size, over the values the face already carries.
AxisValues varied_values(const RegisteredFace& face, int weight, std::span<const FontAxis> axes,
                         double stretch, double size);

// The values of an existing font after a stretch and axis list are applied
// (axes the font lacks are dropped); none when the font stays as it is.
std::optional<AxisValues> applied_values(const Font& font, std::span<const FontAxis> axes,
                                         double stretch, double size);

// Every axis of the font at its current value (defaults, then its settings).
AxisValues axis_values(const Font& font);

struct WeightAxis {
  float value = 0;
  float min = 0;
  float max = 0;
};
std::optional<WeightAxis> weight_axis(const Font& font);

// The CSS weight of a font's 'wght' value against the nine weight stops.
std::optional<int> css_weight(const Font& font, std::span<const float> stops);

// A font at any CSS weight from fonts at the named weights (`make` gives
// the font at a multiple of 100 from 100 to 900).
Font interpolated_font(int weight, const std::function<Font(int)>& make);

}  // namespace platform::text
