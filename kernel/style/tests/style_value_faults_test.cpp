// Values that independent checks found read against the rules: each case
// here failed before its fix.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/style/calc_parse.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/parser.h"
#include "kernel/style/resolve.h"
#include "kernel/style/value.h"

namespace kernel::style {
namespace {

std::string parsed(PropertyId p, const StyleInput& in) {
  StyleRecord r;
  auto result = parse_style_value(r, p, in);
  if (!result) return style_error_debug(result.error());
  std::string out;
  write_style_value(computed_property_value(r.style, p), out);
  return out;
}

// The kinds this build refuses "as text" reduce the input to text first, so
// an input that has no text form is the wrong kind, not a bad value.
TEST(StyleValueFaults, RefusedAsTextKindsTakeTextFirst) {
  EXPECT_EQ(parsed(prop::background_image, StyleInput::vec2(1, 2)),
            "WrongKind { style: BackgroundImage, expected: \"text\" }");
  EXPECT_EQ(parsed(prop::mask_image, StyleInput::vec2(1, 2)),
            "WrongKind { style: MaskImage, expected: \"text\" }");
  EXPECT_EQ(parsed(prop::background_image, StyleInput::text("none")),
            "BadBackgroundImage { style: BackgroundImage }");
  EXPECT_EQ(parsed(prop::background_image, StyleInput::number(1)),
            "BadBackgroundImage { style: BackgroundImage }");
  // Grid templates are handed on as text; a vector is their own refusal.
  EXPECT_EQ(parsed(prop::grid_template_columns, StyleInput::vec2(1, 2)),
            "BadGridTracks { style: GridTemplateColumns }");
}

CustomProperty custom(std::string_view name, std::string_view value) {
  CalcParsed p = parse_calc_length(value, true);
  EXPECT_TRUE(p.ok) << value;
  return {std::make_shared<const std::string>(name), simplify_calc(std::move(p.node))};
}

StyleLength width(std::string_view text) {
  auto l = parse_length_value(StyleInput::text(text), prop::width, true);
  EXPECT_TRUE(l.has_value()) << text;
  return l ? *l : StyleLength{};
}

// Custom properties that refer to each other (or to themselves) are
// unresolvable: they resolve to auto, and never recurse without end.
TEST(StyleValueFaults, CustomPropertyCyclesResolveToAuto) {
  struct Case {
    std::vector<std::pair<std::string_view, std::string_view>> properties;
    std::string_view length;
  };
  const Case cycles[] = {
      {{{"--a", "var(--b)"}, {"--b", "var(--a)"}}, "var(--a)"},
      {{{"--self", "calc(var(--self) + 10%)"}}, "calc(var(--self) + 1px)"},
      {{{"--self", "calc(var(--self) + 10%)"}}, "calc(50% + var(--self))"},
      // Twice per level: without cycle detection this would take 2^32 steps.
      {{{"--a", "calc(var(--a) + var(--a))"}}, "var(--a)"},
      {{{"--a", "var(--b, 1px)"}, {"--b", "calc(var(--c) * 2)"}, {"--c", "var(--a)"}},
       "calc(var(--a) + 5px)"},
  };
  for (const Case& c : cycles) {
    ResolveEnv env;
    for (auto [name, value] : c.properties)
      env.custom_properties.push_back(custom(name, value));
    StyleLength l = width(c.length);
    EXPECT_EQ(resolve_length_px(l, env).tag, LengthTag::Auto) << c.length;
    EXPECT_FALSE(resolve_length_with_base(l, env, 100.0).has_value()) << c.length;
    const CalcNode& tree = std::get<CalcNode>(l.calc->value);
    EXPECT_TRUE(calc_needs_unknown(tree, env)) << c.length;
    EXPECT_FALSE(eval_calc_px(tree, env, 100.0).has_value()) << c.length;
  }
}

// A chain of custom properties resolves while it is at most 32 long.
TEST(StyleValueFaults, CustomPropertyChainsStopAt32) {
  auto chain = [](int n) {
    ResolveEnv env;
    for (int i = 0; i < n; ++i) {
      std::string value = i + 1 < n ? "var(--p" + std::to_string(i + 1) + ")" : "7px";
      env.custom_properties.push_back(custom("--p" + std::to_string(i), value));
    }
    return env;
  };
  StyleLength l = width("calc(var(--p0) * 2)");
  EXPECT_EQ(resolve_length_px(l, chain(32)).value, 14);
  EXPECT_EQ(resolve_length_px(l, chain(33)).tag, LengthTag::Auto);
}

// A parenthesised block outside calc() is a sum outside calc(), never a
// length; the unit q is read only inside calculations.
TEST(StyleValueFaults, LengthTextOutsideCalculations) {
  const std::string sum =
      "BadComparison { style: Width, reason: \"a sum is a length only inside calc() or a "
      "comparison: calc(max(15px, env(safe-area-inset-bottom)) + 44px)\" }";
  EXPECT_EQ(parsed(prop::width, StyleInput::text("(10px)")), sum);
  EXPECT_EQ(parsed(prop::width, StyleInput::text("  (10px) ")), sum);
  EXPECT_EQ(parsed(prop::width, StyleInput::text("10px + calc(5px)")), sum);
  EXPECT_EQ(parsed(prop::width, StyleInput::text("calc((10px))")), "10px");
  const std::string not_a_length =
      "WrongKind { style: Width, expected: \"number, px, rem or em length, viewport length "
      "(vw/vh/vmin/vmax/svw/svh/lvw/lvh/dvw/dvh), container length "
      "(cqw/cqh/cqi/cqb/cqmin/cqmax), percent, auto, env(safe-area-inset-*), "
      "env(viewport-segment-* x y), a calc() of these (+ and - between lengths, * and / by a "
      "number), or min()/max()/clamp() of these\" }";
  EXPECT_EQ(parsed(prop::width, StyleInput::text("3q")), not_a_length);
  EXPECT_EQ(parsed(prop::margin_top, StyleInput::text("-3Q")),
            "WrongKind { style: MarginTop, expected: \"number, px, rem or em length, viewport "
            "length (vw/vh/vmin/vmax/svw/svh/lvw/lvh/dvw/dvh), container length "
            "(cqw/cqh/cqi/cqb/cqmin/cqmax), percent, auto, env(safe-area-inset-*), "
            "env(viewport-segment-* x y), a calc() of these (+ and - between lengths, * and / by "
            "a number), or min()/max()/clamp() of these\" }");
  EXPECT_EQ(parsed(prop::width, StyleInput::text("calc(3q)")), "2.8346457px");
  EXPECT_EQ(parsed(prop::width, StyleInput::text("1in")), "96px");
  // The text auto is no length text: auto arrives as the Auto input.
  EXPECT_EQ(parsed(prop::width, StyleInput::text("auto")), not_a_length);
  EXPECT_EQ(parsed(prop::width, StyleInput::automatic()), "auto");
}

// The accent forms trim and skip every Unicode white-space character.
TEST(StyleValueFaults, AccentFormsTakeUnicodeWhiteSpace) {
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80";
  EXPECT_EQ(parse_accent_color_keyword(nbsp + "var(--loram-accent, AccentColor)" + nbsp), 6);
  EXPECT_EQ(parse_accent_color_keyword(ideographic + "var(--loram-accent,AccentColor)"), 6);
  EXPECT_EQ(parse_accent_color_keyword(nbsp + "VAR(--loram-accent-text," + ideographic +
                                       "AccentColorText)" + nbsp),
            7);
  EXPECT_EQ(parse_accent_color_keyword("var(--loram-accent-text," + nbsp + "AccentColorText)\v"),
            7);
  // A character outside ASCII that is not white space never matches.
  EXPECT_EQ(parse_accent_color_keyword("var(--loram-accent-text,\xC3\xA9"
                                       "AccentColorText)"),
            std::nullopt);
  EXPECT_EQ(parsed(prop::background_color,
                   StyleInput::text(nbsp + "var(--loram-accent, AccentColor)" + nbsp)),
            parsed(prop::background_color, StyleInput::text("var(--loram-accent, AccentColor)")));
}

// An env() fallback is its source text trimmed of ASCII white space.
TEST(StyleValueFaults, EnvFallbackIsTrimmed) {
  ResolveEnv env;  // no title-bar area: its env() values are unknown
  auto substituted = [&](std::string_view text) {
    auto r = substitute_calc_text(text, &env);
    return r ? r->text : std::string("failed");
  };
  EXPECT_EQ(substituted("env(titlebar-area-x, 20px)"), "20px");
  EXPECT_EQ(substituted("env(titlebar-area-x,\t 20px \n)"), "20px");
  EXPECT_EQ(substituted("calc(env(titlebar-area-x, 20px) + 1px)"), "calc(20px + 1px)");
  EXPECT_EQ(substituted("env(titlebar-area-x, env(titlebar-area-y,  3px ))"), "3px");
  // Resolved for a node, the deferred value reads the trimmed fallback.
  StyleLength deferred = width("env(titlebar-area-x,  20px)");
  ASSERT_EQ(deferred.tag, LengthTag::Calc);
  EXPECT_EQ(resolve_length_px(deferred, env).value, 20);
}

}  // namespace
}  // namespace kernel::style
