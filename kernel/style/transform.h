#pragma once
// SVG-style transform lists and the small number readers of SVG attributes:
// lengths with absolute units, px numbers, plain numbers and angles.

#include <optional>
#include <string>
#include <string_view>

#include "kernel/style/computed.h"

namespace kernel::style {

std::optional<TransformList> parse_transform_list(std::string_view text);

struct SvgLength {
  enum Kind : std::uint8_t { Px, Percent, Invalid };
  Kind kind = Invalid;
  float value = 0;
};
SvgLength parse_svg_length(std::string_view text);
std::optional<float> parse_svg_px_number(std::string_view text);
std::optional<float> parse_plain_number(std::string_view text);
std::optional<float> parse_angle_degrees(std::string_view text);

void write_transform_list(std::string& out, const TransformList& list);

}  // namespace kernel::style
