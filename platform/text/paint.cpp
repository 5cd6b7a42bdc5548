#include "platform/text/paint.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fmt/format.h>

#include "base/fault.h"

namespace platform::text {

struct TextPainter::State {
  FT_Library library = nullptr;
  // Faces handed to cairo, by the loaded face they came from (the face is
  // kept so that its bytes outlive FreeType's view of them).
  std::vector<std::pair<Face, cairo_font_face_t*>> faces;
};

namespace {

const cairo_user_data_key_t kFaceKey{};

void done_face(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

std::string variation_text(const AxisValues& values) {
  std::string out;
  for (const auto& [tag, value] : values) {
    if (!out.empty()) out += ',';
    out += fmt::format("{}{}{}{}={}", char(tag >> 24), char((tag >> 16) & 0xFF),
                       char((tag >> 8) & 0xFF), char(tag & 0xFF), value);
  }
  return out;
}

}  // namespace

TextPainter::TextPainter() : state_(std::make_unique<State>()) {
  if (FT_Init_FreeType(&state_->library) != 0) state_->library = nullptr;
}

TextPainter::~TextPainter() {
  for (auto& [face, cairo_face] : state_->faces) cairo_font_face_destroy(cairo_face);
  state_->faces.clear();
  if (state_->library != nullptr) FT_Done_FreeType(state_->library);
}

cairo_font_face_t* TextPainter::font_face(const Face& face) {
  for (const auto& [known, cairo_face] : state_->faces)
    if (known.same(face)) return cairo_face;
  if (state_->library == nullptr) return nullptr;
  const auto data = face.data();
  FT_Face ft = nullptr;
  if (FT_New_Memory_Face(state_->library, data.data(), FT_Long(data.size()), FT_Long(face.index()),
                         &ft) != 0)
    return nullptr;
  cairo_font_face_t* cairo_face =
      cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING | FT_LOAD_COLOR);
  if (cairo_font_face_set_user_data(cairo_face, &kFaceKey, ft, done_face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairo_face);
    FT_Done_Face(ft);
    return nullptr;
  }
  state_->faces.emplace_back(face, cairo_face);
  return cairo_face;
}

bool TextPainter::paint(cairo_t* cr, Paragraph& paragraph, double x, double y, int alignment,
                        double width, const PaintColor& color) {
  bool complete = true;
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  for (std::size_t i = 0; i < paragraph.lines.size() && i < paragraph.baselines.size(); ++i) {
    const Line& line = paragraph.display_line(i, width);
    double pen = x + paragraph.origin_x(i, alignment, width);
    const double baseline = y + paragraph.baselines[i];
    for (const auto& run : line.runs) {
      if (run.box) {
        pen += run.width();
        continue;
      }
      cairo_font_face_t* face = font_face(run.font.face);
      if (face == nullptr) {
        complete = false;
        pen += run.width();
        continue;
      }
      std::vector<cairo_glyph_t> glyphs;
      glyphs.reserve(run.glyphs.size());
      double at = pen;
      for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
        glyphs.push_back({run.glyphs[g], at + run.x_offsets[g],
                          baseline - run.y_offsets[g] - run.baseline_offset});
        at += run.advances[g];
      }
      const std::string variations = variation_text(run.font.variations);
      cairo_font_options_set_variations(options, variations.empty() ? nullptr : variations.c_str());
      cairo_set_font_options(cr, options);
      cairo_set_font_face(cr, face);
      cairo_set_font_size(cr, run.font.size);
      cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
      pen = at;
    }
  }
  cairo_font_options_destroy(options);
  cairo_restore(cr);
  return complete && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform::text
