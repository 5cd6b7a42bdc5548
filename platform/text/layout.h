// Line layout: a paragraph laid out at a width. The engine chooses where
// each line ends, shapes one line per range, finishes it (soft hyphen, an
// ellipsis under a line clamp, justification) and stacks the lines by the
// paragraph's line-height model (the strut, explicit line heights, inline
// boxes).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/text/lines.h"

namespace platform::text {

// The box of one line: above and below the baseline, the baseline itself,
// and whether an explicit line height set the edges.
struct TextLineBox {
  double above = 0;
  double below = 0;
  double baseline = 0;
  bool above_explicit = false;
  bool below_explicit = false;
  void include(const TextLineBox& other);
  bool operator==(const TextLineBox&) const = default;
};

// The line box of a font at a scale (never below 1), with or without a line
// height; its edges are explicit when a line height is given.
TextLineBox font_line_box(const Font& font, std::optional<double> line_height, double scale);

// The shaped text of a spec.
std::shared_ptr<const ShapedText> shape_text(FontSet& fonts, const Spec& spec,
                                             double line_scale = 1);

struct LayoutOptions {
  double line_scale = 1;
  // Line ranges known from an earlier layout of the same text and width.
  std::span<const TextRange> known_ranges{};
};

// Lays a shaped text out at `width` (infinite: no wrapping).
Paragraph layout(FontSet& fonts, const std::shared_ptr<const ShapedText>& shape, double width,
                 const LayoutOptions& options = {});

// Spreads the line's extra width over its spaces; none when the line keeps
// its natural spacing (last line, hard break at its end, no inner space).
std::optional<Line> justified_line(const Line& line, const AttributedText& text, double width,
                                   bool last);

}  // namespace platform::text
