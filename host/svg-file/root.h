#pragma once
// The cheap facts of an SVG file: whether bytes look like an SVG document,
// and the root element's width, height and view box.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svg_file {

struct RootSize {
  std::uint32_t has_width = 0;
  float width = 0;
  std::uint32_t has_height = 0;
  float height = 0;
  std::uint32_t has_view_box = 0;
  float view_box_min_x = 0, view_box_min_y = 0, view_box_width = 0, view_box_height = 0;
};

bool looks_like_svg(std::string_view bytes);
RootSize read_root_size(const std::vector<std::pair<std::string, std::string>>& attributes);
std::optional<float> parse_svg_length(std::string_view text, bool allow_font_relative);

}  // namespace svg_file
