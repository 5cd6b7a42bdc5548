#pragma once
// The compact text and paragraph styles that text measurement and line
// breaking take per node, the text a Text node shows, and whether a symbol
// image takes the document's text colour as its tint.

#include <cstdint>
#include <optional>

#include "kernel/arena/text_runs.h"

namespace kernel::chrome {

struct NodeTextStyle {
  arena::TextStyle text;
  bool bold_mapped = false;
};
NodeTextStyle resolved_text_style(const arena::Arena& a, std::uint32_t slot);

struct ParagraphStyle {
  arena::TextStyle text;
  std::uint8_t direction = 0;
  std::uint8_t text_align = 0;  // physical: left 0, center 1, right 2, justify 3
  std::uint32_t line_clamp = 0;
  std::uint8_t text_overflow = 0, overflow_wrap = 0, white_space = 0, text_wrap_style = 0;
  float text_indent = 0;
  std::uint8_t hyphens = 1, text_box_trim = 0, text_box_edge = 0;
  bool markdown = false, content_direction = false, bold_mapped = false;
};
ParagraphStyle paragraph_style(const arena::Arena& a, std::uint32_t slot, float scale);

// The text a Text node shows with its transform and hyphens applied; none
// without a text attribute.
std::optional<arena::MaybeOwned> display_text(const arena::Arena& a, std::uint32_t slot);
bool symbol_color_written(const arena::Arena& a, std::uint32_t slot);

}  // namespace kernel::chrome
