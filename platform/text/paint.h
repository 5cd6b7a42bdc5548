// Painting laid-out paragraphs onto cairo surfaces through cairo's FreeType
// font backend: each glyph run in its face, size and variations, at the
// line origins the paragraph answers. Glyphs are drawn with grayscale
// antialiasing and no hinting, so rasters match the measurements.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/text/lines.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace platform::text {

struct PaintColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
};

class TextPainter {
 public:
  TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;
  ~TextPainter();

  // Paints the paragraph with its top left corner at (x, y); lines are
  // aligned within `width`. A line truncated for display is drawn as such.
  // Answers false when a face could not be handed to cairo (those runs are
  // left out).
  bool paint(cairo_t* cr, Paragraph& paragraph, double x, double y, int alignment, double width,
             const PaintColor& color);

 private:
  cairo_font_face_t* font_face(const Face& face);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::text
