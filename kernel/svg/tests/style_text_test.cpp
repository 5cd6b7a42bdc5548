#include "kernel/svg/style_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kernel::svg {
namespace {

using kernel::chrome::FilterFunction;

// "kind:value" per function, or "refused".
std::string summary(std::string_view text) {
  auto list = parse_svg_filter_text(text);
  if (!list) return "refused";
  std::string out;
  for (const FilterFunction& f : *list) {
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<int>(f.kind)) + ":";
    if (f.kind == FilterFunction::Url) {
      out += f.id;
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f.value));
      out += buf;
    }
  }
  return out;
}

TEST(SvgFilterText, ReadsFunctionsAndRefusesWholeLists) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"NONE", ""},
      {"  ", ""},
      {"none none", "refused"},
      {"blur(2PX) sepia()", "1:2 10:1"},
      {"sepia(150%)", "10:1"},
      {"saturate(300%)", "9:3"},
      {"blur(-1px)", "refused"},
      {"blur(2em)", "refused"},
      {"blur(0)", "1:0"},
      {"blur(3)", "refused"},
      {"blur (2px)", "refused"},
      {"hue-rotate(0.5turn)", "6:180"},
      {"hue-rotate(100grad)", "6:90"},
      {"hue-rotate(1RAD)", "6:57.2958"},
      {"hue-rotate(90)", "refused"},
      {"hue-rotate(0)", "6:0"},
      {"hue-rotate(-45deg)", "6:-45"},
      {"url('#glow') blur(1px)", "0:glow 1:1"},
      {"url(glow)", "refused"},
      {"url(#)", "refused"},
      {"blur(1px),sepia()", "refused"},
      {"opacity(nan)", "refused"},
      {"contrast(1e39)", "refused"},
      {"blur(1px", "refused"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(c.text), c.expected) << c.text;
}

TEST(SvgFilterText, ReadsDropShadows) {
  auto colour_first = parse_svg_filter_text("drop-shadow(red 1px 2px)");
  ASSERT_TRUE(colour_first.has_value());
  ASSERT_EQ(colour_first->size(), 1u);
  EXPECT_TRUE((*colour_first)[0].color.has_value());
  EXPECT_EQ((*colour_first)[0].value, 1);
  EXPECT_EQ((*colour_first)[0].y, 2);

  auto colour_last = parse_svg_filter_text("drop-shadow(1px 2px 3px rgb(0, 0, 255))");
  ASSERT_TRUE(colour_last.has_value());
  EXPECT_EQ((*colour_last)[0].blur, 3);
  EXPECT_TRUE((*colour_last)[0].color.has_value());

  auto plain = parse_svg_filter_text("drop-shadow(1px\xC2\xA0" "2px)");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ((*plain)[0].blur, 0);
  EXPECT_FALSE((*plain)[0].color.has_value());  // the current colour
  EXPECT_TRUE(parse_svg_filter_text("drop-shadow(currentColor 1px 2px)").has_value());

  for (std::string_view refused : {"drop-shadow(1px red 2px)", "drop-shadow(1px)", "drop-shadow(1px 2px -3px)",
                                   "drop-shadow(red blue 1px 2px)", "drop-shadow(1px 2px nocolour)"})
    EXPECT_FALSE(parse_svg_filter_text(refused).has_value()) << refused;
}

TEST(SvgFilterText, BoundsTheNumberOfFunctions) {
  std::string list;
  for (int i = 0; i < 4096; ++i) list += "sepia() ";
  EXPECT_TRUE(parse_svg_filter_text(list).has_value());
  list += "sepia()";
  EXPECT_FALSE(parse_svg_filter_text(list).has_value());
}

TEST(SvgClipPathText, ReadsReferencesAndShapes) {
  auto ref = parse_svg_clip_path_text(" url(#shape) ");
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(std::get<std::string>(*ref), "shape");
  auto quoted = parse_svg_clip_path_text("url('#a b')");
  ASSERT_TRUE(quoted.has_value());
  EXPECT_EQ(std::get<std::string>(*quoted), "a b");
  EXPECT_FALSE(parse_svg_clip_path_text("url(#shape) none").has_value());
  auto circle = parse_svg_clip_path_text("circle(50%)");
  ASSERT_TRUE(circle.has_value());
  EXPECT_TRUE(std::holds_alternative<motion::ClipValue>(*circle));
}

}  // namespace
}  // namespace kernel::svg
