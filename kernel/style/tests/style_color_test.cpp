#include <gtest/gtest.h>

#include <string>

#include "base/scope.h"

#include "kernel/style/color_text.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/parser.h"
#include "kernel/style/text_style.h"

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
      {"\xC2\xA0red\xE3\x80\x80", "#ff0000ff"},
      {"\xE2\x80\x83#F0A\xC2\x85", "#ff00aaff"},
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

TEST(NamedColors, PlatformColoursAndSessionRoles) {
  EXPECT_TRUE(is_platform_color_name("named:Brand Blue/Dark"));
  EXPECT_TRUE(is_platform_color_name("systemTealColor"));
  for (const char* bad : {"SystemTealColor", "Color", "named:", "named:\xC3\xA9"})
    EXPECT_FALSE(is_platform_color_name(bad)) << bad;
  auto c = parse_platform_color(
      "-loram-platform-color(macos systemBlueColor, ios named:Brand Blue, #0088ff)");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->kind, ColorKind::Named);
  auto entry = named_color_entry(c->index);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->text,
            "-loram-platform-color(ios named:Brand Blue, macos systemBlueColor, #0088ffff)");
  EXPECT_EQ(parse_platform_color(entry->text)->index, c->index);
  for (const char* bad :
       {"-loram-platform-color(ios systemBlue, red)",
        "-loram-platform-color(ios labelColor, ios textColor, red)",
        "-loram-platform-color(web a{b}, red)", "-loram-platform-color(IOS labelColor, red)"})
    EXPECT_FALSE(parse_platform_color(bad)) << bad;
  auto plain = parse_platform_color("-loram-platform-color(red)");
  ASSERT_TRUE(plain);
  std::string kernel, portable;
  write_color_css(kernel, *plain, true);
  write_color_css(portable, *plain, false);
  EXPECT_EQ(kernel, "-loram-platform-color(#ff0000ff)");
  EXPECT_EQ(portable, "#ff0000ff");
  EXPECT_FALSE(named_color_entry(60000));

  SessionColorRoles roles;
  roles.overrides = {{12, Color::role(13)}, {13, Color::from_rgba(0x112233ff)}};
  ScopedSessionRoles bind(&roles);
  EXPECT_EQ(session_role_override(12), Color::from_rgba(0x112233ff));
  std::string label;
  write_color_css(label, Color::role(12), false);
  EXPECT_EQ(label, "#112233ff");
  std::string accent;
  write_color_css(accent, Color::role(6), true);
  EXPECT_EQ(accent, "AccentColor");
  roles.overrides.pop_back();
  EXPECT_EQ(session_role_override(12), Color::role(13));
}

TEST(NamedColors, AccentKeywordsAndSegmentedRecord) {
  EXPECT_EQ(parse_accent_color_keyword("var(--loram-accent, AccentColor)"), 6);
  EXPECT_EQ(parse_accent_color_keyword("var(--loram-accent, LinkText)"), 2);
  EXPECT_FALSE(parse_accent_color_keyword("var(--loram-accent, Canvas)"));
  EXPECT_EQ(parse_accent_color_keyword(" VAR( --loram-accent-text , AccentColorText ) "), 7);
  EXPECT_EQ(parse_accent_color_keyword("-loram-tertiary-fill"), 28);
  const StyleRecord& seg = segmented_control_record();
  EXPECT_EQ(computed_property_value(seg.style, prop::background_color).color, Color::role(28));
  EXPECT_EQ(computed_property_value(seg.style, prop::padding_left).length, StyleLength::px(3));
  EXPECT_EQ(computed_property_value(seg.style, prop::border_radius_top_left).length,
            StyleLength::px(8));
  EXPECT_TRUE(seg.declared.has(prop::background_color));
  // The accent form written for the host reads back as its role.
  StyleRecord r;
  ASSERT_TRUE(
      parse_style_value(r, prop::tint_color, StyleInput::text("var(--loram-accent, AccentColor)")));
  EXPECT_EQ(computed_property_value(r.style, prop::tint_color).color, Color::role(6));
}

TEST(NamedColors, ControlLayersAndBarText) {
  DesignVariant before = design_variant();
  base::ScopeExit restore([&] { set_design_variant(before); });
  set_design_variant(DesignVariant::Default);
  EXPECT_TRUE(control_default_layers(3, true).empty());
  set_design_variant(DesignVariant::Mac);
  EXPECT_TRUE(control_default_layers(0, true).empty());
  EXPECT_TRUE(control_default_layers(3, false).empty());
  auto layers = control_default_layers(3, true);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(computed_property_value(layers[0]->style, prop::padding_top).length,
            StyleLength::px(5));

  StyleRecord item, middle, bar;
  ASSERT_TRUE(parse_style_value(item, prop::text_color, StyleInput::text("red")));
  std::vector<BarChainLink> chain = {{&item}, {&middle}, {&bar, true, true}};
  EXPECT_FALSE(bar_text_inherits(true, chain));  // neither color_scheme nor mode
  ASSERT_TRUE(parse_style_value(item, prop::mode, StyleInput::number(1)));
  EXPECT_TRUE(bar_text_inherits(true, chain));
  EXPECT_FALSE(bar_text_inherits(false, chain));
  middle.second.set(prop::text_color);
  EXPECT_FALSE(bar_text_inherits(true, chain));
  // A bar that declares its own text colour and scheme, with the flag set.
  StyleRecord own_bar;
  ASSERT_TRUE(parse_style_value(own_bar, prop::text_color, StyleInput::text("red")));
  ASSERT_TRUE(parse_style_value(own_bar, prop::color_scheme, StyleInput::text("dark")));
  EXPECT_TRUE(bar_text_inherits(true, {{&own_bar, true, true}}));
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
