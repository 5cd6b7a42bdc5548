#include <gtest/gtest.h>

#include <string>

#include "kernel/style/color_text.h"
#include "kernel/style/parser.h"

namespace kernel::style {
namespace {

std::string hex(std::optional<std::uint32_t> v) {
  if (!v) return "none";
  std::string out;
  write_color_css(out, Color::from_rgba(*v), true);
  return out;
}

TEST(ColorText, PlainColours) {
  struct Case {
    const char* text;
    const char* packed;
  } cases[] = {
      {"  TRANSPARENT ", "#00000000"},
      {"#F0A", "#ff00aaff"},
      {"#f0a8", "#ff00aa88"},
      {"#12345678", "#12345678"},
      {"#12345", "none"},
      {"#ggg", "none"},
      {"red", "#ff0000ff"},
      {"RebeccaPurple", "#663399ff"},
      {"green", "#008000ff"},
      {"rgb(255 0 0)", "#ff0000ff"},
      {"rgb(255, 0, 0, 0.5)", "#ff000080"},
      {"rgba(100%, 50%, 0%, 25%)", "#ff800040"},
      {"rgb(300 -5 0 / 2)", "#ff0000ff"},
      {"rgb(1, 2 3)", "none"},
      {"rgb(none 0 0)", "#000000ff"},
      {"rgb(none, 0, 0)", "none"},
      {"hsl(120deg 100% 50%)", "#00ff00ff"},
      {"hsl(0.5turn, 100%, 25%)", "#008080ff"},
      {"hwb(0 0% 0%)", "#ff0000ff"},
      {"hwb(0 60% 60%)", "#808080ff"},
      {"currentcolor", "none"},
      {"lab(50% 40 30)", "none"},
      {"rgb(255 0 0", "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(parse_style_color(c.text)), c.packed) << c.text;
}

TEST(ColorText, RoleNames) {
  EXPECT_EQ(parse_role_name("canvastext"), 1);
  EXPECT_EQ(parse_role_name("CANVASTEXT"), 1);
  EXPECT_FALSE(parse_role_name("label"));
  EXPECT_EQ(parse_role_name("-loram-label"), 12);
  EXPECT_EQ(parse_role_name("-LORAM-LABEL"), 12);
  EXPECT_EQ(parse_role_name("var(--loram-label)"), 12);
  EXPECT_EQ(parse_role_name("var(--loram-label, red)"), 12);
  EXPECT_FALSE(parse_role_name("-loram-Canvas"));
  EXPECT_EQ(parse_role_name("var(--loram-AccentColor)"), 6);
  EXPECT_FALSE(parse_role_name("var(--loram-Canvas)"));
  EXPECT_EQ(parse_role_name("-apple-system-secondary-label"), 13);
  EXPECT_FALSE(parse_role_name("var(--loram-label"));
}

TEST(ColorText, WritesBothForms) {
  auto text = [](const Color& c, bool kernel) {
    std::string out;
    write_color_css(out, c, kernel);
    return out;
  };
  EXPECT_EQ(text(Color::from_rgba(0xffffffff), true), "#ffffffff");
  EXPECT_EQ(text(Color::light_dark(0xffffffff, 0x000000ff), true),
            "light-dark(#ffffffff, #000000ff)");
  EXPECT_EQ(text(Color::role(6), false), "var(--loram-accent, AccentColor)");
  EXPECT_EQ(text(Color::role(6), true), "AccentColor");
  EXPECT_EQ(text(Color::role(2), false), "var(--loram-linktext, var(--loram-accent, AccentColor))");
  EXPECT_EQ(text(Color::role(12), true), "var(--loram-label, light-dark(#000000ff, #ffffffff))");
  EXPECT_EQ(text(Color::role(7), false), "var(--loram-accent-text, AccentColorText)");
  EXPECT_EQ(text(Color::role(44), true), "transparent");
  Color lin = Color::linear_rgb(1, 0.5, 0, 1);
  EXPECT_EQ(text(lin, true), "color(srgb-linear 1 0.5 0)");
  lin.alpha = 128;
  EXPECT_EQ(text(lin, true), "color(srgb-linear 1 0.5 0 / 0.5019607843137255)");
  EXPECT_EQ(Color::linear_rgb(-16, 20, 0, 1).linear[0], -32768);
  EXPECT_EQ(Color::linear_rgb(-16, 20, 0, 1).linear[1], 32766);
  EXPECT_TRUE(role_follows_accent(43));
  EXPECT_FALSE(role_follows_accent(11));
}

// Every colour a colour property accepts reads back and parses again to the
// same value.
TEST(ColorText, PropertyValuesRoundTrip) {
  const char* texts[] = {"red",
                         "#0a0b0c80",
                         "-loram-system-blue",
                         "Canvas",
                         "light-dark(#fff, #000)",
                         "hsl(200 50% 50% / 0.25)"};
  for (PropertyId p : {prop::background_color, prop::text_color, prop::border_color_top}) {
    for (const char* t : texts) {
      StyleRecord r;
      ASSERT_TRUE(parse_style_value(r, p, StyleInput::text(t))) << t;
      StyleValue v = computed_property_value(r.style, p);
      std::string written;
      write_style_value(v, written);
      StyleRecord again;
      ASSERT_TRUE(parse_style_value(again, p, StyleInput::text(written))) << written;
      EXPECT_EQ(computed_property_value(again.style, p).color, v.color) << t << " -> " << written;
    }
  }
}

}  // namespace
}  // namespace kernel::style
