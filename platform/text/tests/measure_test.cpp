#include "platform/text/measure.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>
#include <pango/pangoft2.h>
#include <unicode/unistr.h>

#include <cmath>

#include <fmt/format.h>

#include "platform/text/layout.h"
#include "platform/text/tests/fixture.h"

// Pango has fontconfig parse the system configuration into a process-wide
// object that is never freed; only leaks from inside that parser are ignored.
// Full stacks are needed to tell that parser's allocations apart.
extern "C" const char* __lsan_default_suppressions() { return "leak:XML_ParseBuffer\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace platform::text {
namespace {

using testing::kDejaVu;

std::u16string utf16(std::string_view s) {
  std::u16string out;
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  out.assign(reinterpret_cast<const char16_t*>(u.getBuffer()), std::size_t(u.length()));
  return out;
}

Font dejavu_font(const char* file, double size) {
  auto face = Face::load_file(kDejaVu / file);
  if (!face) throw std::runtime_error(face.error());
  return Font{.face = *face, .size = size, .variations = {}, .features = {}, .cascade = {}};
}

// Pango over the same fontconfig file, unhinted and with unrounded glyph
// positions: the reference layout.
class PangoReference {
 public:
  explicit PangoReference(const char* conf = "fonts.conf") {
    FcConfig* config = FcConfigCreate();
    const auto file = std::filesystem::path(ORV_TEST_DIR) / conf;
    if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) != FcTrue ||
        FcConfigBuildFonts(config) != FcTrue)
      throw std::runtime_error("the test font configuration does not load");
    map_ = pango_ft2_font_map_new();
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), config);
    FcConfigDestroy(config);
    context_ = pango_font_map_create_context(map_);
    pango_context_set_round_glyph_positions(context_, FALSE);
  }
  PangoReference(const PangoReference&) = delete;
  PangoReference& operator=(const PangoReference&) = delete;
  ~PangoReference() {
    g_object_unref(context_);
    pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(map_));
    g_object_unref(map_);
  }

  struct Line {
    std::size_t start;  // byte offset
    std::size_t length;
  };
  // The lines Pango makes of `text` at `width` (negative: no wrapping).
  std::vector<Line> lines(const std::string& family, double size, const std::string& text,
                          double width) const {
    PangoLayout* layout = make(family, size, text);
    if (width >= 0) {
      pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    }
    std::vector<Line> out;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
      auto* line = static_cast<PangoLayoutLine*>(l->data);
      out.push_back({std::size_t(line->start_index), std::size_t(line->length)});
    }
    g_object_unref(layout);
    return out;
  }
  // The width of one line of text, set alone.
  double width(const std::string& family, double size, const std::string& text) const {
    PangoLayout* layout = make(family, size, text);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return double(logical.width) / PANGO_SCALE;
  }
  double height(const std::string& family, double size) const {
    PangoLayout* layout = make(family, size, "x");
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return double(logical.height) / PANGO_SCALE;
  }

 private:
  PangoLayout* make(const std::string& family, double size, const std::string& text) const {
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return layout;
  }
  PangoFontMap* map_ = nullptr;
  PangoContext* context_ = nullptr;
};

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

const char* const kLatin[] = {
    "The quick brown fox jumps over the lazy dog.",
    "Orvanel records meetings, writes notes and answers questions about them; "
    "every transcript stays searchable by keyword and by meaning.",
    "Typesetting: AVA Wave, office affluent fjord, 1,234.56 (tabular?) — done!",
    "Supercalifragilisticexpialidocious words longer than a line stay whole.",
};

TEST(Measure, LatinLinesMatchPango) {
  PangoReference pango;
  struct FontCase {
    const char* file;
    const char* family;
    double size;
  };
  const FontCase fonts[] = {{"DejaVuSans.ttf", "DejaVu Sans", 16},
                            {"DejaVuSerif.ttf", "DejaVu Serif", 13}};
  for (const auto& f : fonts) {
    const Font font = dejavu_font(f.file, f.size);
    EXPECT_NEAR(line_metrics(font).height(), pango.height(f.family, f.size), 0.5) << f.family;
    for (const char* text : kLatin) {
      const std::string s = text;
      const auto u = utf16(s);
      for (double width : {-1.0, 320.0, 180.0, 90.0}) {
        SCOPED_TRACE(fmt::format("{} {} at {}: {}", f.family, f.size, width, s));
        const auto ours = measure_paragraph(font, u, width);
        const auto theirs = pango.lines(f.family, f.size, s, width);
        // Offsets compare directly where the text is all in the BMP and one
        // UTF-16 unit per byte; map through UTF-8 otherwise.
        std::vector<std::size_t> our_starts;
        for (const auto& l : ours.lines) {
          const icu::UnicodeString prefix(false, u.data(), int32_t(l.start));
          std::string bytes;
          prefix.toUTF8String(bytes);
          our_starts.push_back(bytes.size());
        }
        std::vector<std::size_t> their_starts;
        for (const auto& l : theirs) their_starts.push_back(l.start);
        EXPECT_EQ(our_starts, their_starts);
        double widest = 0;
        for (std::size_t i = 0; i < ours.lines.size() && i < theirs.size(); ++i) {
          const auto& l = theirs[i];
          const double reference = pango.width(f.family, f.size, trimmed(s.substr(l.start, l.length)));
          EXPECT_NEAR(ours.lines[i].width, reference, 0.5) << "line " << i;
          widest = std::max(widest, ours.lines[i].width);
          // Only a single word longer than the width overflows its line.
          if (width >= 0 && ours.lines[i].width > width) {
            EXPECT_EQ(trimmed(s.substr(l.start, l.length)).find(' '), std::string::npos);
          }
        }
        EXPECT_GE(ours.width, widest);
        EXPECT_LT(ours.width - widest, 1.0 / 64 + 1e-9);
        EXPECT_DOUBLE_EQ(ours.height, line_metrics(font).height() * double(ours.lines.size()));
      }
    }
  }
}

TEST(Measure, HardBreaksEmptyTextAndFeatures) {
  const Font font = dejavu_font("DejaVuSans.ttf", 16);
  const auto empty = measure_paragraph(font, u"", 100);
  ASSERT_EQ(empty.lines.size(), 1u);
  EXPECT_EQ(empty.width, 0);
  EXPECT_GT(empty.height, 0);
  EXPECT_DOUBLE_EQ(empty.baseline, line_metrics(font).ascent);

  const auto hard = measure_paragraph(font, u"one\ntwo three\n", -1);
  ASSERT_EQ(hard.lines.size(), 2u);
  EXPECT_EQ(hard.lines[1].start, 4u);
  // Trailing spaces hang: they never widen a line.
  EXPECT_DOUBLE_EQ(measure_paragraph(font, u"word    ", -1).width,
                   measure_paragraph(font, u"word", -1).width);

  // Ligatures off make "ffi" three glyphs; the width follows the features.
  Font liga = dejavu_font("DejaVuSerif.ttf", 20);
  const auto with = advances(liga, u"office");
  liga.features = {{"liga", 0}};
  const auto without = advances(liga, u"office");
  ASSERT_EQ(with.size(), 6u);
  EXPECT_EQ(with[2], 0.0f);  // covered by the ligature's cluster
  EXPECT_GT(without[2], 0.0f);
}

// The full layout (line-break plan, line breaker, shaped lines) breaks the
// Latin corpus where Pango does, with the same widths.
TEST(Measure, LaidOutLatinParagraphsMatchPango) {
  PangoReference pango;
  FontSet fonts(testing::test_config(), {});
  for (const char* text : kLatin) {
    const std::string s = text;
    Spec spec;
    spec.runs.push_back(text::Run{.text = s, .size = 16});
    const auto shape = shape_text(fonts, spec);
    for (double width : {320.0, 180.0, 90.0}) {
      SCOPED_TRACE(fmt::format("at {}: {}", width, s));
      const auto ours = layout(fonts, shape, width);
      const auto theirs = pango.lines("DejaVu Sans", 16, s, width);
      std::vector<std::size_t> our_starts, their_starts;
      for (const auto& l : ours.lines) {
        const icu::UnicodeString prefix(false, shape->attributed.text.data(), int32_t(l.start));
        std::string bytes;
        prefix.toUTF8String(bytes);
        our_starts.push_back(bytes.size());
      }
      for (const auto& l : theirs) their_starts.push_back(l.start);
      EXPECT_EQ(our_starts, their_starts);
      for (std::size_t i = 0; i < ours.lines.size() && i < theirs.size(); ++i) {
        const auto& l = theirs[i];
        const double reference = pango.width("DejaVu Sans", 16, trimmed(s.substr(l.start, l.length)));
        EXPECT_NEAR(ours.lines[i].width - ours.lines[i].trailing_whitespace, reference, 0.5);
      }
    }
  }
}

// Arabic with Latin, and Japanese set in the fallback CJK font: the same
// line breaks as Pango and the same line widths.
TEST(Measure, MixedScriptParagraphsMatchPango) {
  PangoReference pango("fonts_cjk.conf");
  auto config = FontConfig::from_file(std::filesystem::path(ORV_TEST_DIR) / "fonts_cjk.conf");
  ASSERT_TRUE(config.has_value());
  FontSet fonts(*config, {});
  const char* const texts[] = {
      "Orvanel \u064A\u0633\u062C\u0644 \u0627\u0644\u0627\u062C\u062A\u0645\u0627\u0639\u0627\u062A "
      "and writes notes \u0648\u064A\u0643\u062A\u0628 \u0627\u0644\u0645\u0644\u0627\u062D\u0638\u0627\u062A.",
      "\u4F1A\u8B70\u3092\u8A18\u9332\u3057\u3001\u30E1\u30E2\u3092\u66F8\u304D\u3001\u8CEA\u554F\u306B"
      "\u7B54\u3048\u307E\u3059\u3002\u3059\u3079\u3066\u306E\u8A18\u9332\u306F\u691C\u7D22\u3067\u304D"
      "\u307E\u3059\u3002",
  };
  for (const char* text : texts) {
    const std::string s = text;
    Spec spec;
    spec.runs.push_back(text::Run{.text = s, .size = 16});
    const auto shape = shape_text(fonts, spec);
    for (double width : {320.0, 180.0, 90.0}) {
      SCOPED_TRACE(fmt::format("at {}: {}", width, s));
      const auto ours = layout(fonts, shape, width);
      const auto theirs = pango.lines("DejaVu Sans", 16, s, width);
      std::vector<std::size_t> our_starts, their_starts;
      for (const auto& l : ours.lines) {
        const icu::UnicodeString prefix(false, shape->attributed.text.data(), int32_t(l.start));
        std::string bytes;
        prefix.toUTF8String(bytes);
        our_starts.push_back(bytes.size());
      }
      for (const auto& l : theirs) their_starts.push_back(l.start);
      EXPECT_EQ(our_starts, their_starts);
      for (std::size_t i = 0; i < ours.lines.size() && i < theirs.size(); ++i) {
        const auto& l = theirs[i];
        const double reference = pango.width("DejaVu Sans", 16, trimmed(s.substr(l.start, l.length)));
        EXPECT_NEAR(ours.lines[i].width - ours.lines[i].trailing_whitespace, reference, 0.5) << "line " << i;
      }
    }
  }
}

}  // namespace
}  // namespace platform::text
