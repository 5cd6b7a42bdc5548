// Measuring a paragraph in one font: HarfBuzz advances, ICU line-break
// opportunities, greedy lines with hanging trailing spaces.
#pragma once

#include <string_view>
#include <vector>

#include <span>

#include "platform/text/fonts.h"
#include "platform/text/answers.h"
#include "platform/text/paragraph.h"

namespace platform::text {

struct LineMetrics {
  double ascent = 0;   // above the baseline, positive
  double descent = 0;  // below the baseline, positive
  double gap = 0;
  double height() const { return ascent + descent + gap; }
};

LineMetrics line_metrics(const Font& font);

// The advance of every UTF-16 unit of `text` (non-zero only at cluster
// starts), shaped left to right in `font`.
std::vector<float> advances(const Font& font, std::u16string_view text);

struct MeasuredLine {
  std::size_t start = 0;   // UTF-16 offset
  std::size_t length = 0;  // UTF-16 units, trailing spaces included
  double width = 0;        // trailing spaces excluded
};

struct MeasuredParagraph {
  std::vector<MeasuredLine> lines;
  double width = 0;  // widest line, rounded up to 1/64
  double height = 0;
  double baseline = 0;  // first baseline from the top
};

// Breaks `text` into lines no wider than `width` where break opportunities
// allow (a negative width means max-content: mandatory breaks only).
MeasuredParagraph measure_paragraph(const Font& font, std::u16string_view text, double width);

// Greedy lines over break opportunities; trailing spaces hang.
std::vector<MeasuredLine> break_lines(std::u16string_view text, std::span<const float> advances,
                                     double width);

// The width of a paragraph's widest unbreakable stretch.
double min_content_width(FontSet& fonts, const Spec& spec);

// The size and first baseline of a paragraph laid out at an available width
// (-1 for max-content, -2 for its min-content width).
LoramMetrics measure_spec(FontSet& fonts, const Spec& spec, double width);

// The same, answered from the cache when it holds the paragraph at a
// compatible width, and offered to it otherwise.
LoramMetrics measure_cached(FontSet& fonts, TextAnswers& answers, const Spec& spec, double width);

}  // namespace platform::text
