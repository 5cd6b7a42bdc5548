#pragma once
// The built-in monospace text services: every measurement answered from three
// factors and the paragraph's own style values, with no font, so layouts are
// the same on every machine. Used when the front end has installed no text
// engine, and for documents of SVG images.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/text/time_text.h"
#include "textflow/shape.h"

namespace kernel::text {

// The resolved text style values a paragraph or run carries.
struct TextStyle {
  std::uint8_t line_height_kind = 0;  // 0 normal, 1 number, 2 length
  double line_height_number = 0;
  float line_height_length = 0;
  float font_size = 16;
  float letter_spacing = 0;
};

inline constexpr std::uint8_t kTextRun = 255;  // vertical_align of a text run

struct TextRun {
  std::string text;
  TextStyle style;
  std::uint8_t vertical_align = kTextRun;  // inline box: 0 baseline, 1 middle, 2 text-top, 3 text-bottom
  float box_width = 0, box_height = 0, box_offset = 0;
  float inline_start_extra = 0, inline_end_extra = 0;
  // Line-edge extras: start extras count when a character starts a line after
  // the first, end extras when a line is closed after it.
  float first_start_extra = 0, other_start_extra = 0;
  float last_end_extra = 0, other_end_extra = 0;
  bool is_box() const { return vertical_align != kTextRun; }
};

struct ParagraphRequest {
  TextStyle style;
  std::uint8_t white_space = 0;     // 0 normal, 1 pre-wrap, 2 nowrap, 3 pre-line, 4 pre
  std::uint8_t overflow_wrap = 0;   // 0 normal, 1 break-word, 2 anywhere
  std::uint32_t width_kind = 0;     // 0 definite, 1 max-content, 2 min-content
  float width = 0;
  std::uint32_t line_clamp = 0;
  std::vector<TextRun> runs;
  std::uint8_t trim = 0;  // 0 none, 1 trim-start, 2 trim-end, 3 trim-both
  std::uint8_t edge = 0;  // 0 auto, 1 text, 2 cap, 3 ex, 4 text-alphabetic, 5 cap-alphabetic, 6 ex-alphabetic
  std::vector<textflow::ExclusionShape> shapes;
  std::uint8_t flow_rtl = 0;  // handed to the text flow: fill bands right to left
};

struct ParagraphMetrics {
  std::uint32_t has_lines = 0;
  float first_baseline = 0;
  float width = 0;
  float height = 0;
  std::uint8_t flags = 0;
};

struct MonospaceLine {
  float width = 0, ascent = 0, descent = 0;
};
struct BoxAnchor {
  std::size_t line = 0;
  float x = 0;
  float ascent = 0;
};
struct MonospaceLayout {
  std::vector<MonospaceLine> lines;
  std::vector<BoxAnchor> anchors;
  std::vector<float> bottoms;
};

struct BoxPosition {
  float x = 0, y = 0;
};

class MonospaceTextServices {
 public:
  static constexpr float kAdvance = 0.6f;     // A: a character advances A x font size
  static constexpr float kLineHeight = 1.2f;  // H: normal line height
  static constexpr float kAscent = 0.8f;      // Z: baseline at Z x line height

  // The layout of a paragraph without exclusion shapes; none without runs.
  std::optional<MonospaceLayout> layout(const ParagraphRequest& request) const;

  ParagraphMetrics measure(const ParagraphRequest& request) const;
  void line_bottoms(const ParagraphRequest& request, std::vector<float>& out) const;
  void box_positions(const ParagraphRequest& request, std::vector<BoxPosition>& out) const;
  std::optional<std::string> time_text(const TimeTextRequest& request) const {
    return format_time_text(request);
  }

  float line_height_of(const TextStyle& style) const;
  float paragraph_line_height(const ParagraphRequest& request) const;

 private:
  ParagraphMetrics untrimmed(const ParagraphRequest& request) const;
  struct Trim {
    float top = 0, bottom = 0;
    bool applies = false;
  };
  Trim trim_of(const ParagraphRequest& request, const ParagraphMetrics& m) const;
};

}  // namespace kernel::text
