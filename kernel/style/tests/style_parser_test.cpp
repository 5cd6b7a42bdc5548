#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/style/computed.h"
#include "kernel/style/keywords.h"
#include "kernel/style/numbers.h"
#include "kernel/style/parser.h"
#include "kernel/style/tokenizer.h"
#include "kernel/style/value.h"

namespace kernel::style {
namespace {

// Parses into a fresh record and writes the read-back value, or the refusal's
// debug form.
std::string round(PropertyId p, const StyleInput& in) {
  StyleRecord r;
  auto result = parse_style_value(r, p, in);
  if (!result) return style_error_debug(result.error());
  std::string out;
  write_style_value(computed_property_value(r.style, p), out);
  return out;
}
std::string round(PropertyId p, std::string_view text) {
  return round(p, StyleInput::text(text));
}

TEST(PropertyTable, NamesKindsAndInheritance) {
  EXPECT_EQ(property_name(0), "width");
  EXPECT_EQ(property_name(326), "backdrop_part_filter");
  EXPECT_EQ(property_name(110), "r");
  EXPECT_EQ(kPropertyNameText.size(), 5087u);
  EXPECT_EQ(property_value_kind(69), ValueKind::LineHeight);
  EXPECT_EQ(property_value_kind(35), ValueKind::IntegerOrAuto);
  EXPECT_EQ(property_value_kind(174), ValueKind::Order);
  int inherited = 0;
  for (unsigned id = 0; id < 400; ++id)
    inherited += is_inherited_property(id);
  EXPECT_EQ(inherited, 61);
  for (PropertyId id : {42, 58, 64, 65, 66, 67, 68, 69, 70, 318})
    EXPECT_TRUE(is_inherited_property(id)) << id;
  EXPECT_FALSE(is_inherited_property(0));
  EXPECT_FALSE(is_inherited_property(57));
  std::string name;
  write_property_debug_name(prop::min_width, name);
  EXPECT_EQ(name, "MinWidth");
}

TEST(StyleValues, ErrorDebugFormAndInputText) {
  EXPECT_EQ(style_error_debug(StyleError::wrong_kind(prop::min_width, "integer")),
            "WrongKind { style: MinWidth, expected: \"integer\" }");
  EnvRefusal retired{EnvRefusal::Kind::RetiredRegion, EnvRegion::LayoutMargins, Side::Left};
  EXPECT_EQ(style_error_debug(StyleError::bad_env(prop::width, retired)),
            "BadEnv { style: Width, refusal: RetiredRegion(LayoutMargins, Left) }");
  EXPECT_EQ(*style_input_as_text(StyleInput::percent(12.5), 0), "12.5%");
  EXPECT_EQ(*style_input_as_text(StyleInput::number(3), 0), "3");
  EXPECT_EQ(*style_input_as_text(StyleInput::automatic(), 0), "auto");
  EXPECT_FALSE(style_input_as_text(StyleInput::vec2(1, 2), 0).has_value());
}

TEST(StyleValues, SetDeclarationKeepsOrderAndReleasesHandles) {
  DeclarationList list;
  set_declaration(list, 5, DeclaredValue{});
  EXPECT_TRUE(list.empty());
  DeclaredValue rel;
  rel.tag = DeclaredValue::Relative;
  set_declaration(list, 10, rel);
  set_declaration(list, 3, rel);
  set_declaration(list, 300, rel);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].property, 3);
  EXPECT_EQ(list[2].property, 300);
  CalcHandle h = intern_calc(DeferredDeclaration{"var(--decl-test)", 1});
  DeclaredValue calc;
  calc.tag = DeclaredValue::Calc;
  calc.calc = h;
  set_declaration(list, 10, std::move(calc));
  EXPECT_EQ(h.use_count(), 2);
  set_declaration(list, 10, rel);
  EXPECT_EQ(h.use_count(), 1);
  set_declaration(list, 10, DeclaredValue{});
  EXPECT_EQ(list.size(), 2u);
}

TEST(Tokenizer, TokensOfOurOwnCases) {
  auto kinds = [](std::string_view text) {
    TokenList list(text);
    std::string out;
    for (const Token& t : list.tokens()) {
      static const char* names[] = {"ident", "fn",  "at",  "hash", "str", "badstr", "url", "badurl",
                                    "delim", "num", "pct", "dim",  "ws",  "cdo",    "cdc", ":",
                                    ";",     ",",   "[",   "]",    "(",   ")",      "{",   "}"};
      if (!out.empty()) out += ' ';
      out += names[static_cast<int>(t.type)];
      if (t.type == TokenType::Ident || t.type == TokenType::Function ||
          t.type == TokenType::Dimension || t.type == TokenType::Url ||
          t.type == TokenType::String || t.type == TokenType::Hash)
        out += "=" + std::string(t.text);
    }
    return out;
  };
  EXPECT_EQ(kinds("calc(100% - 20px)"), "fn=calc pct ws delim ws dim=px )");
  EXPECT_EQ(kinds("1px -2px"), "dim=px ws dim=px");
  EXPECT_EQ(kinds("-/**/20px"), "delim dim=px");
  EXPECT_EQ(kinds("--gap"), "ident=--gap");
  EXPECT_EQ(kinds("-infinity"), "ident=-infinity");
  EXPECT_EQ(kinds("url( a.png )"), "url=a.png");
  EXPECT_EQ(kinds("URL(\"a\")"), "fn=URL str=a )");
  EXPECT_EQ(kinds("url(a b)"), "badurl");
  EXPECT_EQ(kinds("u\\72 l(x)"), "url=x");
  EXPECT_EQ(kinds("#fff #1a"), "hash=fff ws hash=1a");
  EXPECT_EQ(kinds("'a\\62 c'"), "str=abc");
  EXPECT_EQ(kinds("'open\n"), "badstr ws");
  EXPECT_EQ(kinds("1e3 1.5E-2 .5 +.5"), "num ws num ws num ws num");
  EXPECT_EQ(kinds("1e"), "dim=e");
  EXPECT_EQ(kinds("<!-- -->"), "cdo ws cdc");
  EXPECT_EQ(kinds("@media"), "at");
  TokenList nums("1.5E-2");
  EXPECT_DOUBLE_EQ(nums.tokens()[0].number, 0.015);
  EXPECT_FALSE(nums.tokens()[0].is_integer);
  // Blocks nest at most 75 deep.
  EXPECT_TRUE(TokenList(std::string(75, '(')).ok());
  EXPECT_FALSE(TokenList(std::string(76, '(')).ok());
  std::string ident;
  append_css_identifier(ident, "--a b");
  EXPECT_EQ(ident, "--a\\ b");
  ident.clear();
  append_css_identifier(ident, "1x");
  EXPECT_EQ(ident, "\\31 x");
}

TEST(Numbers, StrictReaders) {
  for (const char* ok : {"12", "+12", "-12.5", ".5", "1e3", "1.5E-2"})
    EXPECT_TRUE(parse_style_number(ok).has_value()) << ok;
  for (const char* bad : {"12.", "1.2.3", "e3", "1e", "1e+", "0x10", "12px", "", "1e400", "inf"})
    EXPECT_FALSE(parse_style_number(bad).has_value()) << bad;
  EXPECT_TRUE(std::signbit(*parse_style_number("-0")));
  for (const char* ok : {"12px", "12PX", "0", "0.000", "0e5"})
    EXPECT_TRUE(parse_px_number(ok).has_value()) << ok;
  for (const char* bad : {"12", "1e39px", "-1e39px"})
    EXPECT_FALSE(parse_px_number(bad).has_value()) << bad;
}

TEST(Keywords, EnumsMatchAsTheRulesSay) {
  struct Case {
    PropertyId p;
    const char* text;
    int value;
  } cases[] = {
      {prop::flex_direction, "row", 0},
      {prop::flex_direction, "Row", 255},
      {prop::align_self, "normal", 255},
      {prop::column_rule_style, "dotted", 255},
      {prop::border_style_top, "dotted", 4},
      {prop::font_style, "oblique", 2},
      {prop::box_sizing, "padding-box", 2},
      {prop::text_decoration_line, "UNDERLINE LINE-THROUGH", 3},
      {prop::text_decoration_line, "line-through underline", 3},
      {prop::text_decoration_line, "underline underline", 255},
      {prop::scroll_snap_type, "x proximity", 4},
      {prop::scroll_snap_type, "none mandatory", 255},
      {prop::scroll_snap_align, "start start", 1},
      {prop::scroll_snap_align, "center end", 15},
      {prop::position_area, "TOP LEFT", 18},
      {prop::pointer_events, "visiblePainted", 2},
      {prop::grid_auto_flow, "dense column", 4},
      {prop::grid_auto_flow, "DENSE ROW", 3},
      {prop::grid_auto_flow, "Column", 1},
      {prop::grid_auto_flow, "row /* packed */ dense", 3},
      {prop::grid_auto_flow, "row, dense", 255},
      {prop::justify_items, "first baseline", 11},
      {prop::justify_items, "safe   center", 18},
      {prop::justify_items, "SAFE LEFT", 19},
      {prop::justify_items, "First Baseline", 11},
      {prop::justify_items, "safe center end", 255},
      {prop::justify_items, "unsafe right", 29},
      {prop::touch_action, "pan-x pan-y", 13},
      {prop::touch_action, "pan-x  pan-y", 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_keyword(c.p, c.text), c.value) << c.text;
  EXPECT_EQ(*parse_ligature_words("none"), 0xAA);
  EXPECT_EQ(*parse_ligature_words("common-ligatures contextual"), 0x41);
  EXPECT_FALSE(parse_ligature_words("common-ligatures no-common-ligatures"));
  EXPECT_FALSE(parse_numeric_words(""));
  EXPECT_FALSE(parse_numeric_words("tabular-nums tabular-nums"));
}

TEST(ParseStyleValue, AcceptedTextsRoundTrip) {
  struct Case {
    PropertyId p;
    const char* text;
    const char* written;
  } cases[] = {
      {prop::width, "  12  ", "12px"},
      {prop::width, "50%", "50%"},
      {prop::width, "1in", "96px"},
      {prop::width, "10vw", "10vw"},
      {prop::width, "fit-content", "fit-content"},
      {prop::flex_basis, "content", "content"},
      {prop::max_width, "NONE", "auto"},
      {prop::width, "calc(10px - 20px)", "0px"},
      {prop::width, "calc(100% - 20px)", "calc(100% - 20px)"},
      {prop::width, "calc(50% + 10vw)", "calc(50% + 10vw)"},
      {prop::margin_top, "calc(0% + 12px)", "12px"},
      {prop::top, "calc(env(safe-area-inset-top) + 20px)", "calc(20px + env(safe-area-inset-top))"},
      {prop::padding_top, "2em", "32px"},
      {prop::flex_direction, "column", "column"},
      {prop::opacity, "0.5", "number"},  // text stays text for opacity
      {prop::z_index, " -3 ", "-3"},
      {prop::z_index, "AUTO", "auto"},
      {prop::line_height, "normal", "normal"},
      {prop::line_height, "24px", "24px"},
      {prop::line_height, "1.5em", "24px"},
      {prop::letter_spacing, "Normal", "0"},
      {prop::font_size, "12px", "12"},
      {prop::perspective, "none", "0"},
      {prop::font_stretch, "semi-expanded", "112.5"},
      {prop::font_stretch, "150%", "150"},
      {prop::symbol_value, "None", "-1"},
      {prop::background_color, "#ff0000", "#ff0000ff"},
      {prop::background_color, "currentcolor", "currentcolor"},
      {prop::caret_color, "auto", "auto"},
      {prop::text_color, "#abc8", "#aabbcc88"},
      {prop::font_variant_ligatures, "no-contextual", "128"},
      {prop::translate_velocity, "10 -20", "10 -20"},
  };
  for (const auto& c : cases) {
    std::string got = round(c.p, c.text);
    if (std::string_view(c.written) == "number")
      EXPECT_NE(got.find("\"number\""), std::string::npos) << c.text;  // refused as text
    else
      EXPECT_EQ(got, c.written) << property_name(c.p) << ": " << c.text;
  }
}

TEST(ParseStyleValue, OtherInputKinds) {
  EXPECT_EQ(round(prop::font_weight, StyleInput::number(700)), "700");
  EXPECT_EQ(round(prop::opacity, StyleInput::number(1.5)), "1.5");
  EXPECT_EQ(round(prop::order, StyleInput::number(-1)), "-1");
  EXPECT_EQ(round(prop::scale, StyleInput::percent(50)), "0.5 0.5");
  EXPECT_EQ(round(prop::translate_percent, StyleInput::percent(50)), "50 0");
  EXPECT_EQ(round(prop::translate, StyleInput::percent(50)), "0 0");
  EXPECT_EQ(round(prop::margin_top, StyleInput::automatic()), "auto");
  EXPECT_EQ(round(prop::border_width_top, StyleInput::number(-0.0)), "-0");
  EXPECT_EQ(round(prop::min_zoom, StyleInput::percent(50)), "0.5");
  EXPECT_EQ(round(prop::perspective, "10px"), "10");
  EXPECT_EQ(round(prop::background_color, StyleInput::number(0xff0000ffu)), "#ff0000ff");
}

TEST(ParseStyleValue, RefusedValuesGiveTheirErrors) {
  const std::string long_length =
      "number, px, rem or em length, viewport length (vw/vh/vmin/vmax/svw/svh/lvw/lvh/dvw/dvh), "
      "container length (cqw/cqh/cqi/cqb/cqmin/cqmax), percent, auto, env(safe-area-inset-*), "
      "env(viewport-segment-* x y), a calc() of these (+ and - between lengths, * and / by a "
      "number), or min()/max()/clamp() of these";
  struct Case {
    PropertyId p;
    StyleInput in;
    std::string error;
  } cases[] = {
      {prop::width, StyleInput::text("content"), "KeywordNotAdmitted { style: Width }"},
      {prop::margin_top, StyleInput::text("min-content"),
       "KeywordNotAdmitted { style: MarginTop }"},
      {prop::width, StyleInput::text("none"),
       "WrongKind { style: Width, expected: \"" + long_length + "\" }"},
      {prop::padding_top, StyleInput::automatic(), "AutoNotAdmitted { style: PaddingTop }"},
      {prop::left, StyleInput::text("calc(anchor(right) + 4px)"), "BadAnchorInset { style: Left }"},
      {prop::width, StyleInput::text("-10px"),
       "WrongKind { style: Width, expected: \"nonnegative length or percentage (a negative calc() "
       "clamps to 0)\" }"},
      {prop::hit_slop_top, StyleInput::text("-4px"),
       "WrongKind { style: HitSlopTop, expected: \"nonnegative length (a negative calc() clamps "
       "to 0)\" }"},
      {prop::width, StyleInput::number(INFINITY),
       "WrongKind { style: Width, expected: \"number, percent, auto, env(safe-area-inset-*), "
       "env(viewport-segment-* x y), a calc() of these (+ and - between lengths, * and / by a "
       "number), or min()/max()/clamp()\" }"},
      {prop::width, StyleInput::text("calc(1em)"),
       "BadComparison { style: Width, reason: \"em is not supported inside calc(), min(), max() "
       "or clamp(); write rem or px\" }"},
      {prop::width, StyleInput::text("calc(env(nowhere))"),
       "BadEnv { style: Width, refusal: UnknownVariable }"},
      {prop::font_weight, StyleInput::number(700.5),
       "WrongKind { style: FontWeight, expected: \"integer\" }"},
      {prop::font_weight, StyleInput::text("bold"),
       "WrongKind { style: FontWeight, expected: \"integer\" }"},
      {prop::font_weight, StyleInput::number(70000), "OutOfRange { style: FontWeight }"},
      {prop::line_clamp, StyleInput::number(-1), "OutOfRange { style: LineClamp }"},
      {prop::scale, StyleInput::automatic(),
       "WrongKind { style: Scale, expected: \"one or two scale factors (numbers or "
       "percentages), x then y\" }"},
      {prop::translate_velocity, StyleInput::text("10"),
       "WrongKind { style: TranslateVelocity, expected: \"two finite numbers, x and y velocity "
       "in CSS px/s\" }"},
      {prop::translate_velocity, StyleInput::text("1 2 3"),
       "WrongKind { style: TranslateVelocity, expected: \"two finite numbers, x and y velocity "
       "in CSS px/s\" }"},
      {prop::backdrop_filter, StyleInput::text("blur(4px)"),
       "BadBackdropFilter { style: BackdropFilter, reason: \"`backdrop-filter` is not linked "
       "into this artifact (KDR 1053.000 §2)\" }"},
      {prop::background_image, StyleInput::text("none"),
       "BadBackgroundImage { style: BackgroundImage }"},
      {prop::flex_direction, StyleInput::number(1),
       "WrongKind { style: FlexDirection, expected: \"text\" }"},
      {prop::flex_direction, StyleInput::text("Row"), "UnknownEnumValue { style: FlexDirection }"},
      {prop::opacity, StyleInput::number(1e39),
       "WrongKind { style: Opacity, expected: \"number\" }"},
      {prop::border_width_top, StyleInput::number(-1),
       "WrongKind { style: BorderWidthTop, expected: \"nonnegative number\" }"},
      {prop::letter_spacing, StyleInput::percent(10),
       "WrongKind { style: LetterSpacing, expected: \"number, length, or normal\" }"},
      {prop::perspective, StyleInput::number(-5),
       "WrongKind { style: Perspective, expected: \"`none` or a nonnegative length\" }"},
      {prop::symbol_value, StyleInput::number(1.01),
       "WrongKind { style: SymbolValue, expected: \"`none` or a number from 0 to 1\" }"},
      {prop::font_stretch, StyleInput::number(150),
       "WrongKind { style: FontStretch, expected: \"a nonnegative percentage or a keyword such "
       "as `condensed`\" }"},
      {prop::min_zoom, StyleInput::number(0),
       "WrongKind { style: MinZoom, expected: \"a number or a percentage above 0\" }"},
      {prop::z_index, StyleInput::text("1.5"),
       "WrongKind { style: ZIndex, expected: \"integer or auto\" }"},
      {prop::background_color, StyleInput::text("#12345"), "BadColor { style: BackgroundColor }"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(round(c.p, c.in), c.error) << property_name(c.p);
  // shape_margin refuses negative zero with its own text.
  EXPECT_NE(round(prop::shape_margin, StyleInput::number(-0.0)).find("shape-margin"),
            std::string::npos);
}

TEST(ParseStyleValue, RefusalLeavesTheRecordAsItWas) {
  StyleRecord r;
  ASSERT_TRUE(parse_style_value(r, prop::padding_top, StyleInput::text("2em")));
  ASSERT_EQ(r.declarations.size(), 1u);
  EXPECT_EQ(r.declarations[0].value.tag, DeclaredValue::Relative);
  EXPECT_FALSE(parse_style_value(r, prop::padding_top, StyleInput::text("-3px")));
  std::string out;
  write_style_value(computed_property_value(r.style, prop::padding_top), out);
  EXPECT_EQ(out, "32px");
  EXPECT_EQ(r.declarations.size(), 1u);
  // A plain length afterwards removes the relative declaration.
  ASSERT_TRUE(parse_style_value(r, prop::padding_top, StyleInput::text("10px")));
  EXPECT_TRUE(r.declarations.empty());
  EXPECT_TRUE(r.declared.has(prop::padding_top));
  EXPECT_FALSE(r.declared.has(prop::padding_left));
}

TEST(ComputedStyle, DefaultsAndCopyOnWrite) {
  ComputedStyle fresh;
  auto text = [](const ComputedStyle& s, PropertyId p) {
    std::string out;
    write_style_value(computed_property_value(s, p), out);
    return out;
  };
  EXPECT_EQ(text(fresh, prop::font_size), "16");
  EXPECT_EQ(text(fresh, prop::font_weight), "400");
  EXPECT_EQ(text(fresh, prop::line_height), "normal");
  EXPECT_EQ(text(fresh, prop::flex_shrink), "1");
  EXPECT_EQ(text(fresh, prop::position_type), "static");
  EXPECT_EQ(text(fresh, prop::display), "block");
  EXPECT_EQ(text(fresh, prop::widows), "2");
  EXPECT_EQ(text(fresh, prop::font_stretch), "100");
  EXPECT_EQ(text(fresh, prop::border_width_top), "3");
  EXPECT_EQ(text(fresh, prop::caret_color), "auto");
  EXPECT_EQ(text(fresh, prop::z_index), "auto");
  EXPECT_EQ(text(fresh, prop::color_interpolation_filters), "linearRGB");
  EXPECT_EQ(text(fresh, prop::scale), "1 1");
  StyleValue tc = computed_property_value(fresh, prop::text_color);
  EXPECT_EQ(tc.color, Color::role(1));
  StyleValue tint = computed_property_value(fresh, prop::tint_color);
  EXPECT_EQ(tint.color, Color::role(43));

  StyleRecord a;
  ASSERT_TRUE(parse_style_value(a, prop::width, StyleInput::number(10)));
  EXPECT_TRUE(a.style.core);
  EXPECT_FALSE(a.style.core->visual);
  StyleRecord b = a;  // shares the core block
  ASSERT_TRUE(parse_style_value(b, prop::width, StyleInput::number(20)));
  EXPECT_EQ(text(a.style, prop::width), "10px");
  EXPECT_EQ(text(b.style, prop::width), "20px");
  ASSERT_TRUE(parse_style_value(a, prop::object_fit, StyleInput::text("cover")));
  EXPECT_TRUE(a.style.core->visual);
  EXPECT_EQ(text(b.style, prop::object_fit), "fill");
  // A copied block holding a calculation adds one reference, no more.
  ASSERT_TRUE(parse_style_value(a, prop::height, StyleInput::text("calc(50% + 3vw)")));
  CalcHandle h = std::get<StyleLength>(read_field(a.style, prop::height)).calc;
  long before = h.use_count();
  StyleRecord c = a;
  ASSERT_TRUE(parse_style_value(c, prop::width, StyleInput::number(1)));
  EXPECT_EQ(h.use_count(), before + 1);
}

// No accepted value makes the kernel fetch or open anything: texts that
// carry an outside reference are refused whatever path they would take.
TEST(ParseStyleValue, OutsideReferencesAreRefusedEverywhere) {
  const char* texts[] = {
      "url(https://example.com/x.png)",
      "URL( 'file:///etc/passwd' )",
      "u\\72 l(x)",
      "calc(var(--a, url(x)) + 1px)",
      "var(--x, image-set(\"a.png\" 1x))",
      "env(safe-area-inset-top, url(x))",
      "row url(x)",
      "src(a)",
  };
  for (PropertyId p :
       {prop::width, prop::flex_direction, prop::background_color, prop::background_image,
        prop::font_variant_ligatures, prop::fill, prop::clip_path, prop::opacity}) {
    for (const char* t : texts) {
      StyleRecord r;
      auto result = parse_style_value(r, p, StyleInput::text(t));
      ASSERT_FALSE(result) << property_name(p) << ": " << t;
      EXPECT_EQ(result.error().kind, StyleErrorKind::Unsupported) << property_name(p) << t;
      EXPECT_FALSE(r.declared.has(p));
    }
  }
}

}  // namespace
}  // namespace kernel::style
