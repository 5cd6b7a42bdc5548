#include <gtest/gtest.h>

#include <string>

#include "base/scope.h"
#include "kernel/style/parser.h"
#include "kernel/style/theme.h"
#include "kernel/style/typeface.h"

namespace kernel::style {
namespace {

class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = design_variant(); }
  void TearDown() override { set_design_variant(before_); }

  static std::string parsed(PropertyId p, std::string_view text) {
    StyleRecord r;
    auto result = parse_style_value(r, p, StyleInput::text(text));
    if (!result) return style_error_debug(result.error());
    std::string out;
    write_style_value(computed_property_value(r.style, p), out);
    return out;
  }
  static std::string resolved(PropertyId p, std::string_view text) {
    auto r = resolve_theme_token(text, TokenAcceptance{p}, design_variant(), 0);
    return r ? r->text : "nothing";
  }

 private:
  DesignVariant before_ = DesignVariant::Default;
};

TEST_F(ThemeTest, ScaleTokensFollowTheDesign) {
  set_design_variant(DesignVariant::Mac);
  EXPECT_EQ(resolved(prop::padding_top, "space.md"), "10px");
  EXPECT_EQ(resolved(prop::border_radius_top_left, "radius.full"), "9999px");
  EXPECT_EQ(parsed(prop::padding_top, "space.md"), "10px");
  set_design_variant(DesignVariant::Neutral);
  EXPECT_EQ(resolved(prop::padding_top, "space.md"), "16px");
  EXPECT_EQ(resolved(prop::opacity, "space.md"), "nothing");
  EXPECT_EQ(resolved(prop::padding_top, "space.md #"), "nothing");
}

TEST_F(ThemeTest, ThemeEntriesAndMathFunctions) {
  set_design_variant(DesignVariant::Mac);
  ThemeTable theme = {
      {"gap", "space.lg", ThemeTokenKind::Value, 0, 0},
      {"space.lg", "space.lg", ThemeTokenKind::Value, 0, 0},
      {"pad", "calc(space.sm + 2px)", ThemeTokenKind::Value, 0, 0},
      {"lift", "0 space.xs space.sm rgba(0,0,0,0.2)", ThemeTokenKind::BoxShadow, 0, 0},
      {"brand", "#336699", ThemeTokenKind::Color, 0, 0},
      {"dim", "0.5", ThemeTokenKind::Number, 0, 0},
      {"loop", "loop2", ThemeTokenKind::Value, 0, 0},
      {"loop2", "loop", ThemeTokenKind::Value, 0, 0},
  };
  ScopedTheme scope(&theme);
  ScopedTokenRecording recording;
  EXPECT_EQ(resolved(prop::width, "gap"), "20px");
  EXPECT_EQ(resolved(prop::width, "space.lg"), "20px");
  EXPECT_EQ(resolved(prop::width, "pad"), "10px");
  EXPECT_EQ(resolved(prop::width, "calc(space.md * 2)"), "calc((10px) * 2)");
  EXPECT_EQ(resolved(prop::width, "calc(10px + space.xs)"), "calc(10px + (6px))");
  EXPECT_EQ(resolved(prop::box_shadow, "lift"), "0 6px 8px rgba(0,0,0,0.2)");
  EXPECT_EQ(parsed(prop::width, "calc(space.md * 2)"), "20px");
  EXPECT_EQ(parsed(prop::background_color, "brand"), "#336699ff");
  EXPECT_EQ(parsed(prop::opacity, "dim"), "0.5");
  EXPECT_EQ(resolved(prop::width, "loop"), "loop2");  // only scale names are followed
  EXPECT_FALSE(recording.names().empty());
  EXPECT_EQ(recording.names().front(), "gap");
}

TEST_F(ThemeTest, TypefacesAndFaces) {
  auto parts = parse_typeface("italic 600 17px/22px Inter Display");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->style, "italic");
  EXPECT_EQ(parts->weight, "600");
  EXPECT_EQ(parts->size, "17px");
  EXPECT_EQ(parts->line_height, "22px");
  EXPECT_EQ(parts->family, "Inter Display");
  auto swapped = parse_typeface("600 italic 17px Inter");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->weight, "600");
  EXPECT_TRUE(swapped->line_height.empty());
  EXPECT_EQ(parse_typeface("17px / 22px Inter")->line_height, "22px");
  EXPECT_EQ(parse_typeface("17px /22px Inter")->line_height, "22px");
  EXPECT_EQ(parse_typeface("-LORAM-body")->size, "-LORAM-body");
  EXPECT_FALSE(parse_typeface("600"));
  EXPECT_FALSE(parse_typeface("italic italic 17px"));
  EXPECT_FALSE(parse_typeface("17px/"));
  EXPECT_EQ(parse_face_reference("#3"), 3u);
  EXPECT_EQ(parse_face_reference("#+7"), 7u);
  for (const char* bad : {"#-1", "#", "#65535"})
    EXPECT_FALSE(parse_face_reference(bad)) << bad;

  ThemeTable theme = {
      {"body-font", "italic 600 17px/1.25 #4", ThemeTokenKind::Typeface, 0, 0},
      {"mono", "#2", ThemeTokenKind::Face, 0, 0},
  };
  ScopedTheme scope(&theme);
  EXPECT_EQ(parsed(prop::font_size, "body-font"), "17");
  EXPECT_EQ(parsed(prop::font_weight, "body-font"), "600");
  EXPECT_EQ(parsed(prop::font_style, "body-font"), "italic");
  EXPECT_EQ(parsed(prop::line_height, "body-font"), "1.25");
  EXPECT_EQ(parsed(prop::font_family, "body-font"), "4");
  EXPECT_EQ(parsed(prop::font_family, "mono"), "2");
}

TEST_F(ThemeTest, ThemeColoursAndTheTokenMask) {
  ThemeTable theme = {
      {"accent", "#336699", ThemeTokenKind::Color, 0, 0},
      {"Surface", "-loram-label", ThemeTokenKind::Color, 1, 0},
      {"alias", "accent", ThemeTokenKind::Color, 0, 0},
  };
  ScopedTheme scope(&theme);
  ScopedTokenRecording recording;
  reset_theme_token_mask();
  EXPECT_EQ(parsed(prop::background_color, "accent"), "#336699ff");
  EXPECT_EQ(parsed(prop::background_color, "accent"), "#336699ff");
  EXPECT_EQ(recording.names(), std::vector<std::string>{"accent"});
  EXPECT_NE(theme_token_mask(), 0u);
  EXPECT_EQ(parsed(prop::background_color, "surface"),
            "var(--loram-label, light-dark(#000000ff, #ffffffff))");
  // A theme colour whose value names another theme colour is not followed.
  EXPECT_EQ(parsed(prop::background_color, "alias"), "BadColor { style: BackgroundColor }");
  reset_theme_token_mask();
  note_theme_token_use("");
  EXPECT_EQ(theme_token_mask(), std::uint64_t{1} << 37);
}

TEST_F(ThemeTest, Acceptance) {
  EXPECT_TRUE(accepts_token(prop::background_color, ThemeTokenKind::Color, 0));
  EXPECT_FALSE(accepts_token(prop::background_color, ThemeTokenKind::Value, 0));
  EXPECT_TRUE(accepts_token(prop::box_shadow, ThemeTokenKind::BoxShadow, 0));
  EXPECT_FALSE(accepts_token(prop::text_shadow, ThemeTokenKind::BoxShadow, 0));
  EXPECT_FALSE(accepts_token(prop::opacity, ThemeTokenKind::Value, 0));
  EXPECT_TRUE(accepts_token(prop::opacity, ThemeTokenKind::Number, 0));
  EXPECT_TRUE(accepts_token(prop::line_height, ThemeTokenKind::Number, 0));
  EXPECT_TRUE(accepts_token(prop::font_family, ThemeTokenKind::Face, 0));
  EXPECT_FALSE(accepts_token(prop::font_size, ThemeTokenKind::Value, 1));
  EXPECT_TRUE(accepts_token(prop::font_size, ThemeTokenKind::Typeface, 1));
  EXPECT_TRUE(accepts_token(prop::width, ThemeTokenKind::Value, 1));
}

}  // namespace
}  // namespace kernel::style
