#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/layout.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

FontConfig cjk_config() {
  auto config = FontConfig::from_file(std::filesystem::path(ORV_TEST_DIR) / "fonts_cjk.conf");
  if (!config) throw std::runtime_error(config.error());
  return *config;
}

TEST(Fallback, CharactersTheFontLacksComeFromAFontThatHasThem) {
  FontSet fonts(cjk_config(), {});
  Spec spec;
  spec.runs.push_back(text::Run{.text = "Orvanel \u8A18\u9332\u3057\u307E\u3059\u3002\u4F1A\u8B70\u306E\u30E1\u30E2", .size = 16});
  const auto shape = shape_text(fonts, spec);
  const AttributedText& text = shape->attributed;
  ASSERT_GE(text.styles.size(), 2u);
  EXPECT_EQ(text.styles[0].font.face.info().family, "DejaVu Sans");
  EXPECT_NE(text.styles[1].font.face.info().family.find("CJK"), std::string::npos);
  EXPECT_EQ(text.ends[0], 8u);  // the space stays with the Latin text

  // Every glyph is a real one, and ideographs break between characters.
  const auto one = layout(fonts, shape, INFINITY);
  for (const auto& run : one.lines[0].runs)
    for (auto g : run.glyphs) EXPECT_NE(g, 0u);
  const auto narrow = layout(fonts, shape, 70);
  ASSERT_GE(narrow.lines.size(), 3u);
  for (const auto& l : narrow.lines) EXPECT_LE(l.width - l.trailing_whitespace, 70 + 1e-9);
  // The line box grows to the fallback font's metrics.
  Spec latin;
  latin.runs.push_back(text::Run{.text = "Orvanel", .size = 16});
  EXPECT_GE(one.height, layout(fonts, shape_text(fonts, latin), INFINITY).height);

  // A character no installed font has stays in the run's own font.
  Spec missing;
  missing.runs.push_back(text::Run{.text = "a\U000F0000b", .size = 16});
  const auto lone = shape_text(fonts, missing);
  EXPECT_EQ(lone->attributed.styles.size(), 1u);
}

}  // namespace
}  // namespace platform::text
