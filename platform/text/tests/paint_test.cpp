#include "platform/text/paint.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "platform/text/layout.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

const std::filesystem::path kGolden = std::filesystem::path(ORV_TEST_DIR) / "golden";

struct Surface {
  cairo_surface_t* surface;
  explicit Surface(cairo_surface_t* s) : surface(s) {}
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() { cairo_surface_destroy(surface); }
};

// Compares a raster with its golden PNG: a pixel differs when a channel is
// off by more than 24 of 255; at most 0.2% of the pixels may differ.
// ORV_UPDATE_GOLDEN=1 writes the golden file instead (see golden/regenerate).
void expect_matches_golden(cairo_surface_t* ours, const std::string& name) {
  const auto file = kGolden / (name + ".png");
  if (const char* update = std::getenv("ORV_UPDATE_GOLDEN"); update != nullptr && update == std::string("1")) {
    ASSERT_EQ(cairo_surface_write_to_png(ours, file.c_str()), CAIRO_STATUS_SUCCESS);
    return;
  }
  Surface golden(cairo_image_surface_create_from_png(file.c_str()));
  ASSERT_EQ(cairo_surface_status(golden.surface), CAIRO_STATUS_SUCCESS) << "no golden " << file;
  cairo_surface_flush(ours);
  const int w = cairo_image_surface_get_width(ours), h = cairo_image_surface_get_height(ours);
  ASSERT_EQ(cairo_image_surface_get_width(golden.surface), w);
  ASSERT_EQ(cairo_image_surface_get_height(golden.surface), h);
  const int stride_a = cairo_image_surface_get_stride(ours);
  const int stride_b = cairo_image_surface_get_stride(golden.surface);
  const unsigned char* a = cairo_image_surface_get_data(ours);
  const unsigned char* b = cairo_image_surface_get_data(golden.surface);
  int differing = 0, inked = 0;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      bool off = false;
      bool ink = false;
      for (int c = 0; c < 4; ++c) {
        const int va = a[row * stride_a + col * 4 + c], vb = b[row * stride_b + col * 4 + c];
        off = off || std::abs(va - vb) > 24;
        ink = ink || va < 200;
      }
      differing += off ? 1 : 0;
      inked += ink ? 1 : 0;
    }
  EXPECT_LE(differing, w * h / 500) << name << ": " << differing << " pixels differ";
  EXPECT_GT(inked, 50) << name << ": nothing was painted";
}

class Paint : public ::testing::Test {
 protected:
  FontSet fonts_{testing::test_config(), {}};
  TextPainter painter_;

  void render(const std::string& name, const Spec& spec, double width, int alignment, int w, int h) {
    render_with(fonts_, name, spec, width, alignment, w, h);
  }
  void render_with(FontSet& fonts, const std::string& name, const Spec& spec, double width, int alignment,
                   int w, int h) {
    auto paragraph = layout(fonts, shape_text(fonts, spec), width);
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(surface.surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    EXPECT_TRUE(painter_.paint(cr, paragraph, 4, 4, alignment, width, {0.1, 0.1, 0.3, 1}));
    cairo_destroy(cr);
    expect_matches_golden(surface.surface, name);
  }
};

Spec spec_of(std::string text, double size = 16) {
  Spec spec;
  spec.runs.push_back(text::Run{.text = std::move(text), .size = size});
  return spec;
}

TEST_F(Paint, ParagraphsMatchTheirGoldenRasters) {
  render("latin_left", spec_of("The quick brown fox jumps over the lazy dog."), 180, 0, 200, 70);
  render("latin_centre", spec_of("Orvanel records meetings, writes notes and answers questions."), 180,
         1, 200, 90);
  Spec clamped = spec_of("Supercalifragilistic words longer than a line stay whole, until clamped.");
  clamped.line_clamp = 2;
  render("clamped", clamped, 150, 0, 170, 60);
  Spec arabic = spec_of("Orvanel \u064A\u0633\u062C\u0644 \u0627\u0644\u0627\u062C\u062A\u0645\u0627\u0639\u0627\u062A and notes");
  arabic.direction = 1;
  render("arabic_latin", arabic, 160, 2, 180, 70);
  Spec serif = spec_of("Wave office fjord", 20);
  serif.runs[0].family = 4;  // serif
  serif.runs.push_back(text::Run{.text = " bold", .size = 20, .weight = 700});
  render("mixed_runs", serif, 240, 0, 250, 40);
}

TEST_F(Paint, NothingPaintedOutsideTheLines) {
  auto paragraph = layout(fonts_, shape_text(fonts_, spec_of("ink")), INFINITY);
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 60));
  cairo_t* cr = cairo_create(surface.surface);
  ASSERT_TRUE(painter_.paint(cr, paragraph, 0, 0, 0, INFINITY, {}));
  cairo_destroy(cr);
  cairo_surface_flush(surface.surface);
  const unsigned char* data = cairo_image_surface_get_data(surface.surface);
  const int stride = cairo_image_surface_get_stride(surface.surface);
  int below = 0, inside = 0;
  for (int row = 0; row < 60; ++row)
    for (int col = 0; col < 60; ++col) {
      const int alpha = data[row * stride + col * 4 + 3];
      if (alpha == 0) continue;
      if (row > paragraph.height + 1) ++below; else ++inside;
    }
  EXPECT_EQ(below, 0);
  EXPECT_GT(inside, 20);
}

// Japanese with Latin: the ideographs come from the fallback CJK face.
TEST_F(Paint, FallbackFacesPaintToo) {
  auto config = FontConfig::from_file(std::filesystem::path(ORV_TEST_DIR) / "fonts_cjk.conf");
  ASSERT_TRUE(config.has_value());
  FontSet cjk(*config, {});
  render_with(cjk, "japanese_latin",
              spec_of("Orvanel \u4F1A\u8B70\u3092\u8A18\u9332\u3057\u3001\u30E1\u30E2\u3092"
                      "\u66F8\u304D\u307E\u3059\u3002"),
              150, 0, 170, 70);
}

}  // namespace
}  // namespace platform::text
