#pragma once
// Corner shapes, the rotation axis and transform origins.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/style/computed.h"

namespace kernel::style {

std::expected<CornerShapeValue, std::string_view> parse_corner_shape(std::string_view text);
std::optional<Axis> parse_rotate_axis(std::string_view text);

struct OriginComponent {
  std::uint8_t unit = 1;  // 1 length, 2 percentage
  float value = 0;
  std::uint8_t axis = 255;  // 0 vertical, 1 horizontal, 2 either, 255 unread
};
std::vector<std::string_view> split_whitespace_pieces(std::string_view text);
OriginComponent parse_origin_component(std::string_view piece);
std::optional<LengthPair> parse_transform_origin(std::string_view text);

void write_corner_shape(std::string& out, const CornerShapeValue& v);
void write_axis(std::string& out, const Axis& a);
void write_length_pair(std::string& out, const LengthPair& p);

}  // namespace kernel::style
