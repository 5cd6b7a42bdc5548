#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/style/color_text.h"
#include "kernel/style/parser.h"
#include "kernel/style/wide.h"

namespace kernel::style {
namespace {

std::string text_of(const Color& c) {
  std::string out;
  write_color_css(out, c, true);
  return out;
}

TEST(WideColors, ParsedInternedAndWrittenBack) {
  auto p3 = resolve_color_value("color(display-p3 1 0.5 0)");
  ASSERT_TRUE(p3);
  EXPECT_EQ(p3->kind, ColorKind::Wide);
  EXPECT_EQ(text_of(*p3), "color(display-p3 1 0.5 0)");
  EXPECT_EQ(resolve_color_value("color(display-p3 100% 50% 0%)")->index, p3->index);
  auto pair = resolve_color_value("light-dark(#fff, oklch(70% 0.1 120deg / 50%))");
  ASSERT_TRUE(pair);
  EXPECT_EQ(text_of(*pair), "light-dark(#ffffffff, oklch(0.7 0.1 120 / 0.5))");
  EXPECT_EQ(text_of(*resolve_color_value("lab(50 none 30)")), "lab(50 none 30)");
  EXPECT_FALSE(parse_wide_color_text("light-dark(#fff, #000)"));
  EXPECT_FALSE(parse_wide_color_text("light-dark(currentcolor, lab(1 2 3))"));
  EXPECT_FALSE(resolve_color_value("color(nowhere 1 2 3)"));
  // The value read back parses to the same handle.
  StyleRecord r;
  ASSERT_TRUE(
      parse_style_value(r, prop::text_color, StyleInput::text("color(rec2020 0.2 0.3 0.4)")));
  std::string written;
  write_style_value(computed_property_value(r.style, prop::text_color), written);
  StyleRecord again;
  ASSERT_TRUE(parse_style_value(again, prop::text_color, StyleInput::text(written)));
  EXPECT_EQ(computed_property_value(again.style, prop::text_color).color,
            computed_property_value(r.style, prop::text_color).color);
}

TEST(WideColors, SlotsAreReclaimedOnlyWhenNoMarkCoversThem) {
  auto colour = [](int i) {
    std::string t = "color(xyz-d65 " + std::to_string(i) + " 0.25 0.75)";
    auto c = resolve_color_value(t);
    EXPECT_TRUE(c) << t;
    return *c;
  };
  Color kept = colour(0);
  Color dropped = colour(1);
  WideSlotSet mark;
  mark.set(kept.index % kWideSlots);
  std::uint64_t id = register_reader(mark);
  // Fill the table until a reclamation is due and possible.
  for (int i = 2; i < 3400; ++i)
    colour(i);
  EXPECT_TRUE(wide_color_entry(kept.index));
  EXPECT_FALSE(wide_color_entry(dropped.index));
  EXPECT_EQ(text_of(dropped), "transparent");
  // The reclaimed slot is handed out again with a new generation.
  Color fresh = colour(100000);
  EXPECT_TRUE(wide_color_entry(fresh.index));
  release_wide_color_mark(id, std::nullopt);
  EXPECT_LE(wide_color_live_count(), kWideSlots);
}

}  // namespace
}  // namespace kernel::style

#include "kernel/style/profiled.h"

namespace kernel::style {
namespace {

TEST(ProfiledColors, BuiltInAndSessionProfiles) {
  auto text = [](std::string_view t) {
    auto c = parse_profiled_color(t);
    if (!c) return std::string("none");
    std::string out;
    write_color_css(out, *c, true);
    return out;
  };
  EXPECT_EQ(text("COLOR(--DCI-P3 1 0 0)"), "color(--dci-p3 1 0 0)");
  EXPECT_EQ(text("color(--dci-p3 100% 50% 0% / 50%)"), "color(--dci-p3 1 0.5 0 / 0.5)");
  EXPECT_EQ(parse_profiled_color("color(--dci-p3 1 0 0 / 1)")->index,
            parse_profiled_color("color(--dci-p3 1 0 0)")->index);
  EXPECT_EQ(text("color(--dci-p3 1, 0, 0)"), "none");
  EXPECT_EQ(text("color(--dci-p3 1 0)"), "none");
  EXPECT_EQ(text("color(--gray-linear 0.5)"), "color(--gray-linear 0.5)");
  EXPECT_EQ(text("color(--gray-linear 0.5 0.5 0.5)"), "none");
  EXPECT_EQ(text("color(--rec709 1 1 1 / 150%)"), "color(--rec709 1 1 1)");
  EXPECT_EQ(text("color(--mine 1 2 3 4)"), "none");
  std::vector<SessionProfile> profiles = {{"--mine", "a", "b"}};
  ScopedSessionProfiles scope(&profiles);
  EXPECT_EQ(text("color(--mine 1 2 3 4)"), "color(--mine 1 2 3 4)");
  EXPECT_EQ(text("color(--MINE 1 2 3 4)"), "none");
  StyleRecord r;
  ASSERT_TRUE(parse_style_value(r, prop::background_color,
                                StyleInput::text("color(--aces-cg 0.1 0.2 0.3)")));
  EXPECT_EQ(computed_property_value(r.style, prop::background_color).color.kind,
            ColorKind::Profiled);
}

// The colour text goes through the colour library: its syntax rules, its
// clamping, hue reduction and space names.
TEST(WideColors, ColourTextFollowsTheColourLibrary) {
  struct Plain {
    std::string_view text;
    std::optional<std::uint32_t> rgba;
  };
  const Plain plain[] = {
      {"#ABC", 0xAABBCCFFu},
      {"  rebeccapurple ", 0x663399FFu},
      {"RGB(255 0 0 / 50%)", 0xFF000080u},
      {"rgb(255, 0, 0, 0.5)", 0xFF000080u},
      {"hsl(120 50 50)", 0x40BF40FFu},
      {"hsl(120, 50%, 50%)", 0x40BF40FFu},
      {"transparent", 0u},
      {"hsl(120, 50, 50)", std::nullopt},  // the comma form takes percentages
      {"rgb(255, 0%, 0)", std::nullopt},   // and one kind of number
      {"rgb(1 2)", std::nullopt},
      {"#abcde", std::nullopt},
      {"lab(50 0 0)", std::nullopt},  // not a plain colour
      {"currentcolor", std::nullopt},
  };
  for (const auto& c : plain) EXPECT_EQ(parse_style_color(c.text), c.rgba) << c.text;

  struct Wide {
    std::string_view text, written;
  };
  const Wide wide[] = {
      {"color(xyz 0.1 0.2 0.3)", "color(xyz-d65 0.1 0.2 0.3)"},
      {"lch(50 30 400)", "lch(50 30 40)"},
      {"lab(150 -20 30)", "lab(100 -20 30)"},
      {"oklch(50% -0.1 none / none)", "oklch(0.5 0 none / none)"},
  };
  for (const auto& c : wide) {
    auto v = resolve_color_value(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(text_of(*v), c.written) << c.text;
  }
  auto record = parse_color_text("color(display-p3 1 0 0)", true);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->space, color::ColorSpace::DisplayP3);
  EXPECT_EQ(parse_color_text("CurrentColor", true)->kind, ColorRecord::CurrentColor);
  EXPECT_FALSE(parse_color_text("lab(1, 2, 3)", true));
}

}  // namespace
}  // namespace kernel::style
