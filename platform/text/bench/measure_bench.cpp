// First measurement of a paragraph: ours beside Pango's layout of the same
// text and font, and beside HarfBuzz shaping alone (the floor).
#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangofc-fontmap.h>
#include <pango/pangoft2.h>

#include <string>

#include "platform/text/layout.h"
#include "platform/text/measure.h"

namespace {

using namespace platform::text;

const std::string kParagraph =
    "Orvanel records meetings, writes notes and answers questions about them; every transcript "
    "stays searchable by keyword and by meaning. The quick brown fox jumps over the lazy dog.";

std::u16string utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

Font dejavu() {
  auto face = Face::load_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!face) throw std::runtime_error(face.error());
  return Font{.face = *face, .size = 16, .variations = {}, .features = {}, .cascade = {}};
}

void Ours(benchmark::State& state) {
  const Font font = dejavu();
  const auto text = utf16(kParagraph);
  for (auto _ : state) benchmark::DoNotOptimize(measure_paragraph(font, text, 240));
}
BENCHMARK(Ours);

void HarfBuzzShapeOnly(benchmark::State& state) {
  const Font font = dejavu();
  hb_font_t* hb = hb_font_create(font.face.hb());
  hb_font_set_scale(hb, 16 * 1024, 16 * 1024);
  const auto text = utf16(kParagraph);
  for (auto _ : state) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                        int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hb, buffer, nullptr, 0);
    benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
    hb_buffer_destroy(buffer);
  }
  hb_font_destroy(hb);
}
BENCHMARK(HarfBuzzShapeOnly);

void PangoLayoutFirst(benchmark::State& state) {
  FcConfig* config = FcConfigCreate();
  FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>("/usr/share/fonts/truetype/dejavu"));
  PangoFontMap* map = pango_ft2_font_map_new();
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  FcConfigDestroy(config);
  PangoContext* context = pango_font_map_create_context(map);
  pango_context_set_round_glyph_positions(context, FALSE);
  PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(desc, 16 * PANGO_SCALE);
  for (auto _ : state) {
    // A new layout each time: Pango caches nothing of a layout's lines.
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, kParagraph.data(), int(kParagraph.size()));
    pango_layout_set_width(layout, 240 * PANGO_SCALE);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    benchmark::DoNotOptimize(w + h);
    g_object_unref(layout);
  }
  pango_font_description_free(desc);
  g_object_unref(context);
  g_object_unref(map);
}
BENCHMARK(PangoLayoutFirst);

}  // namespace

namespace {

// A repeated measurement answered from the answers cache.
void CachedRepeat(benchmark::State& state) {
  auto config = FontConfig::system();
  FontSet fonts(config, {});
  TextAnswers answers(kTextAnswersLimit);
  Spec spec;
  spec.runs.push_back(platform::text::Run{.text = kParagraph, .family = 2});
  benchmark::DoNotOptimize(measure_cached(fonts, answers, spec, 240));
  for (auto _ : state) benchmark::DoNotOptimize(measure_cached(fonts, answers, spec, 240));
}
BENCHMARK(CachedRepeat);

}  // namespace

namespace {

// The full layout of a paragraph: attributed text, line-break plan, line
// breaker, shaped lines and line boxes, as text display asks for it.
void FullLayoutFirst(benchmark::State& state) {
  auto config = FontConfig::system();
  FontSet fonts(config, {});
  Spec spec;
  spec.runs.push_back(platform::text::Run{.text = kParagraph, .family = 2});
  for (auto _ : state) {
    const auto shape = shape_text(fonts, spec);
    benchmark::DoNotOptimize(layout(fonts, shape, 240).height);
  }
}
BENCHMARK(FullLayoutFirst);

}  // namespace
