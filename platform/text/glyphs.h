// Glyph-level views of laid-out lines: a snapshot of a plain paragraph's
// positioned glyphs that can be drawn without shaping again, and the
// horizontal extents of glyph runs and character ranges for selection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/lines.h"

namespace platform::text {

struct MeasuredGlyphs {
  struct Run {
    Font font;
    std::vector<std::uint32_t> glyphs;
    std::vector<double> positions;  // x from the line origin; every y is 0
  };
  struct Line {
    std::vector<Run> runs;
    double origin = 0;
    std::optional<Rect> cached_ink;  // y up from the baseline
    Rect box;                        // y down from the baseline
    bool has_color_glyphs = false;
    Rect ink() const;
    Line with_ink() const;
  };
  std::vector<Line> lines;
  bool has_color_glyphs = false;
  bool fixed_origin = false;
  std::int64_t estimated_bytes() const;
};

// Whether a face draws colour glyphs (bitmaps, layers or SVG).
bool has_color_glyphs(const Face& face);

// The union of the glyphs' ink, in glyph coordinates; none without ink.
std::optional<Rect> glyph_ink(const std::vector<MeasuredGlyphs::Run>& runs);

std::optional<MeasuredGlyphs::Line> measure_line(const Line& line, bool allow_color,
                                                 bool defer_ink, double origin);
// The snapshot of a plain paragraph of at most 1024 UTF-16 units.
std::optional<MeasuredGlyphs> measure_glyphs(Paragraph& paragraph, double width);

struct TextSelectionRun {
  TextRange range;
  double start = 0;  // the leading edge
  double end = 0;    // the trailing edge
  bool rtl = false;
  std::pair<std::int64_t, std::int64_t> glyphs{};  // lowest and highest string index
  std::pair<double, double> last{};                // extent of the highest index's glyphs
};

struct TextSelectionSpan {
  std::pair<double, double> extent{};
  bool rtl = false;
  bool contains_start = false;
  bool contains_end = false;
};

std::vector<TextSelectionRun> selection_runs(const Line& line);
std::vector<TextSelectionSpan> selection_spans(std::int64_t start, std::int64_t length,
                                               const std::vector<TextSelectionRun>& runs,
                                               const std::function<double(std::int64_t)>& offset);
std::vector<std::pair<double, double>> merged_extents(const std::vector<TextSelectionSpan>& spans);

}  // namespace platform::text
