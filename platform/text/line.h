// Lines of attributed text: each line is shaped by HarfBuzz into glyph runs
// (one per font and direction, in visual order) and answers its typographic
// metrics, trailing white space, carets and ink bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text/attributed.h"

namespace platform::text {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct GlyphRun {
  Font font;
  std::size_t start = 0;   // UTF-16 range in the paragraph text
  std::size_t length = 0;
  bool rtl = false;
  double baseline_offset = 0;
  std::optional<InlineBoxMetrics> box{};
  bool truncation = false;
  std::vector<std::uint32_t> glyphs{};
  std::vector<std::size_t> clusters{};  // UTF-16 offset of each glyph's cluster
  std::vector<double> advances{};
  std::vector<double> x_offsets{};
  std::vector<double> y_offsets{};
  double width() const;
};

class Line {
 public:
  std::size_t start = 0;
  std::size_t length = 0;
  std::vector<GlyphRun> runs;  // in visual order
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  double width = 0;                // typographic width
  double trailing_whitespace = 0;  // width of the trailing white space

  std::size_t glyph_count() const;
  // The union of the glyphs' ink, y upwards from the baseline; none when no
  // glyph has ink.
  std::optional<Rect> glyph_bounds() const;
  // The x of the caret before a UTF-16 offset of the line.
  double offset_for(std::size_t index) const;
  // The UTF-16 offset whose caret is nearest to x.
  std::size_t index_for(double x) const;
  // Where the pen starts to flush the line within `width` by `factor` (0
  // left, 0.5 centre, 1 right); the trailing white space does not count.
  double pen_offset_for_flush(double factor, double width) const;
};

// Trailing white space as the lines see it.
bool is_trailing_white_space(char16_t c);

// Shapes the range [start, start + length) of `text` into a line, pen
// starting at `offset` (the first run's leading inset, or 0).
Line make_line(const AttributedText& text, std::size_t start, std::size_t length);

// The line of a range, with a soft hyphen at its end drawn as "-".
Line line_for_range(const AttributedText& text, std::size_t start, std::size_t length);

// The line truncated at its end to `width` with `token` appended (a line
// of the ellipsis alone, shaped in context); none when nothing fits.
std::optional<Line> truncate_line(const AttributedText& text, const Line& line, double width,
                                  const TextStyle& token_style);

}  // namespace platform::text
