#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/style/color_text.h"
#include "kernel/style/corner.h"
#include "kernel/style/features.h"
#include "kernel/style/keywords.h"
#include "kernel/style/numtext.h"
#include "kernel/style/parser.h"
#include "kernel/style/position.h"
#include "kernel/style/readers.h"
#include "kernel/style/shadow.h"
#include "kernel/style/single.h"
#include "kernel/style/svg_values.h"
#include "kernel/style/transform.h"

namespace kernel::style {
namespace {

// The value with Unicode white space that is not ASCII around it: no-break
// space and ideographic space before, next line and no-break space after.
std::string spaced(std::string_view v) {
  return "\xC2\xA0\xE3\x80\x80" + std::string(v) + "\xC2\x85\xC2\xA0";
}

// An accepted input for each property kind this build reads; nothing for the
// kinds whose grammar is not part of it.
std::optional<StyleInput> sample(PropertyId p) {
  switch (property_value_kind(p)) {
    case ValueKind::Length:
      return StyleInput::text(property_has(p, kFlag_nopct) ? "calc(12px + 2vw)"
                                                           : "calc(50% + 2px)");
    case ValueKind::LineHeight:
      return StyleInput::text("24px");
    case ValueKind::Number:
      if (p == prop::font_stretch) return StyleInput::percent(150);
      if (p == prop::rotate) return StyleInput::number(45);
      return StyleInput::number(0.5);
    case ValueKind::Unsigned16:
    case ValueKind::Count:
    case ValueKind::Order:
      return StyleInput::number(3);
    case ValueKind::IntegerOrAuto:
      return StyleInput::text("-5");
    case ValueKind::Color:
      return StyleInput::text("light-dark(red, #000)");
    case ValueKind::ColorOrCurrent:
      return StyleInput::text("-loram-system-green");
    case ValueKind::Vec2:
      if (p == prop::translate_velocity) return StyleInput::text("10 -20");
      return StyleInput::vec2(2, 3);
    case ValueKind::Keyword: {
      auto e = property_keyword_enum(p);
      return StyleInput::text(keyword_text(*e, 1));
    }
    case ValueKind::Flags:
      if (p == prop::font_variant_ligatures) return StyleInput::text("no-contextual");
      if (p == prop::font_variant_numeric) return StyleInput::text("tabular-nums");
      return StyleInput::text(is_flag_or_switch_property(p) ? "true" : "none");
    case ValueKind::Paint:
      return StyleInput::text("url(#grad) red");
    case ValueKind::Marker:
      return StyleInput::text("url('#arrow')");
    case ValueKind::PaintOrder:
      return StyleInput::text("markers stroke");
    case ValueKind::DashArray:
      return StyleInput::text("4, 2px 0.5");
    case ValueKind::AspectRatio:
      return StyleInput::text("16/9 auto");
    case ValueKind::BoxShadow:
      return StyleInput::text("inset 1px 2px 3px -1px red, 0 0 rgb(0, 0, 0)");
    case ValueKind::TextShadow:
      return StyleInput::text("1px 1px 2px -loram-label");
    case ValueKind::ObjectPosition:
      return StyleInput::text("right 10px bottom 20%");
    case ValueKind::SafeAreaProperties:
      return StyleInput::text("--top: 10px; --side: 2rem; --top: calc(5% + 1px);");
    case ValueKind::AspectFit:
      return StyleInput::text("16 / 9");
    case ValueKind::LiftShape:
      return StyleInput::text("AUTO");
    case ValueKind::TextDecorationThickness:
      return StyleInput::text("50%");
    case ValueKind::AnchorInset:
      return StyleInput::text(" anchor( center ) ");
    case ValueKind::FontVariations:
      return StyleInput::text("\"wght\" 700, 'wdth' 87.5");
    case ValueKind::FontFeatures:
      return StyleInput::text("\"tnum\", \"ss01\" off, \"cv05\" 3");
    case ValueKind::SymbolPalette:
      return StyleInput::text("red light-dark(#fff, #000) -loram-label");
    case ValueKind::CornerShape:
      return StyleInput::text("bevel superellipse(-Infinity) -loram-continuous");
    case ValueKind::RotateAxis:
      return StyleInput::text("1 2 0.5");
    case ValueKind::TransformOrigin:
      return StyleInput::text("10px top");
    case ValueKind::Transform:
      return StyleInput::text(
          "translate(10px, 5) rotate(0.25turn 1 2) skewX(10deg) matrix(1 0 0 1 3 4)");
    default:
      return std::nullopt;
  }
}

// The written text as the property takes it again.
StyleInput reread(PropertyId p, const std::string& written) {
  switch (property_value_kind(p)) {
    case ValueKind::Number:
      if (p == prop::font_stretch) return StyleInput::percent(*decimal_value(written));
      [[fallthrough]];
    case ValueKind::Unsigned16:
    case ValueKind::Count:
    case ValueKind::Order:
    case ValueKind::Flags:
      return StyleInput::number(*decimal_value(written));
    case ValueKind::Vec2: {
      if (p == prop::translate_velocity) return StyleInput::text(written);
      auto space = written.find(' ');
      return StyleInput::vec2(static_cast<float>(*decimal_value(written.substr(0, space))),
                              static_cast<float>(*decimal_value(written.substr(space + 1))));
    }
    default:
      return StyleInput::text(written);
  }
}

TEST(RoundTrip, EveryPropertyKindReadsBackItsWrittenText) {
  int checked = 0;
  for (PropertyId p = 0; p < kPropertyCount; ++p) {
    auto input = sample(p);
    if (!input) continue;
    ValueKind kind = property_value_kind(p);
    if (kind == ValueKind::Flags) continue;  // read back as numbers: checked below
    StyleRecord first;
    auto accepted = parse_style_value(first, p, *input);
    ASSERT_TRUE(accepted) << property_name(p) << ": " << style_error_debug(accepted.error());
    std::string written;
    write_style_value(computed_property_value(first.style, p), written);
    StyleRecord second;
    auto again = parse_style_value(second, p, reread(p, written));
    ASSERT_TRUE(again) << property_name(p) << ": " << written << " -> "
                       << style_error_debug(again.error());
    EXPECT_EQ(read_field(first.style, p), read_field(second.style, p))
        << property_name(p) << ": " << written;
    std::string written_again;
    write_style_value(computed_property_value(second.style, p), written_again);
    EXPECT_EQ(written, written_again) << property_name(p);
    ++checked;
  }
  EXPECT_GT(checked, 250);
}

TEST(RoundTrip, KindsWithoutAGrammarHereAreRefusedWithTheirOwnKind) {
  for (PropertyId p = 0; p < kPropertyCount; ++p) {
    if (sample(p)) continue;
    // A reader another subsystem installed reads these (see the readers test).
    if (property_value_kind(p) == ValueKind::Transition ||
        property_value_kind(p) == ValueKind::Animation)
      continue;
    StyleRecord r;
    auto result = parse_style_value(r, p, StyleInput::text("none"));
    ASSERT_FALSE(result) << property_name(p);
    EXPECT_NE(result.error().kind, StyleErrorKind::WrongKind) << property_name(p);
    EXPECT_FALSE(r.declared.has(p));
  }
}

TEST(Shadows, CasesAndMessages) {
  auto box = [](std::string_view t) {
    auto v = parse_box_shadow_list(t);
    if (!v) return std::string(v.error());
    std::string out;
    write_box_shadows(out, *v);
    return out;
  };
  auto text = [](std::string_view t) {
    auto v = parse_text_shadow(t);
    if (!v) return std::string(v.error());
    std::string out;
    write_text_shadow(out, *v);
    return out;
  };
  EXPECT_EQ(box(" NONE "), "none");
  EXPECT_EQ(text("none"), "none");
  EXPECT_EQ(box("0 0"), "0 0 0 0");
  EXPECT_EQ(box("2px 3px 4px -1px red inset"), box("inset red 2px 3px 4px -1px"));
  EXPECT_EQ(box("2px inset 3px"),
            "the lengths are written together: <offset-x> <offset-y> [<blur> [<spread>]]");
  EXPECT_EQ(box("2 3"), "a word is neither a length in px (unitless zero) nor a colour");
  EXPECT_EQ(box("0 0 rgb(0, 0, 0)"), "0 0 0 0 #000000ff");
  std::string eight, nine;
  for (int i = 0; i < 8; ++i)
    eight += (i ? ", " : "") + std::string("1px 1px");
  nine = eight + ", 1px 1px";
  EXPECT_NE(box(eight), "at most 8 shadows in one box-shadow");
  EXPECT_EQ(box(nine), "at most 8 shadows in one box-shadow");
  EXPECT_EQ(box("1px 1px currentcolor"), box("1px 1px"));
  EXPECT_EQ(text("1px 1px, 2px 2px"), "one shadow: CSS's comma-separated list is not implemented");
  EXPECT_EQ(box("1px 1px -2px"), "a blur radius is never negative");
  EXPECT_EQ(text("1px 1px -2px"), "a blur radius is never negative");
  EXPECT_EQ(box("1px 1px 2px -3px"), "1px 1px 2px -3px");
  EXPECT_EQ(box("inset inset 1px 1px"), "`inset` once per shadow");
  EXPECT_EQ(box("red blue 1px 1px"), "one colour, and lengths in px (unitless zero)");
  EXPECT_EQ(box(spaced("1px 1px red")), "1px 1px 0 0 #ff0000ff");
  EXPECT_EQ(box(spaced("none")), "none");
  EXPECT_EQ(box("1px 1px,\xC2\xA0"
                "2px 2px\xE3\x80\x80, 3px 3px"),
            box("1px 1px, 2px 2px, 3px 3px"));
  EXPECT_EQ(text(spaced("1px 1px")), text("1px 1px"));
  EXPECT_EQ(text(spaced("none")), "none");
  EXPECT_EQ(box("1px"), "two to four lengths: <offset-x> <offset-y> [<blur> [<spread>]]");
  EXPECT_EQ(text("1px 1px 1px 1px"), "a text shadow has no spread: <offset-x> <offset-y> [<blur>]");
  EXPECT_EQ(text("1px"), "two or three lengths: <offset-x> <offset-y> [<blur>]");
  EXPECT_EQ(text("1px 1px red 2px"),
            "the lengths are written together: <offset-x> <offset-y> [<blur>], the colour before "
            "or after them");
  EXPECT_EQ(text("inset 1px 1px"), "a word is neither a length in px (unitless zero) nor a colour");
  StyleRecord r;
  auto refused = parse_style_value(r, prop::box_shadow, StyleInput::text("1px"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StyleErrorKind::BadBoxShadow);
  EXPECT_EQ(refused.error().message(),
            "two to four lengths: <offset-x> <offset-y> [<blur> [<spread>]]");
}

namespace {
struct TestTransitions : TransitionListValue {};
struct TestAnimations : AnimationListValue {
  explicit TestAnimations(std::string_view t) : text(t) {}
  std::string text;
};
}  // namespace

TEST(ExternalReaders, InstalledOnceAndUsedByTheParser) {
  StyleRecord r;
  if (!has_external_reader(ExternalGrammar::Transitions)) {
    auto before = parse_style_value(r, prop::transition, StyleInput::text("opacity 1s"));
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().kind, StyleErrorKind::BadTransition);
  }
  bool first = install_transition_list_reader(
      [](std::string_view t) -> std::shared_ptr<const TransitionListValue> {
        if (t == "bad") return nullptr;
        return std::make_shared<TestTransitions>();
      });
  EXPECT_FALSE(install_transition_list_reader([](std::string_view) { return nullptr; }));
  EXPECT_TRUE(first);
  ASSERT_TRUE(parse_style_value(r, prop::transition, StyleInput::text("opacity 1s")));
  std::string out;
  write_style_value(computed_property_value(r.style, prop::transition), out);
  EXPECT_EQ(out, "opacity 1s");
  // The stored value comes back as its own grammar's type and no other.
  const auto& stored = std::get<ExternalValue>(read_field(r.style, prop::transition));
  EXPECT_NE(stored.as<ExternalGrammar::Transitions>(), nullptr);
  EXPECT_EQ(stored.as<ExternalGrammar::Animations>(), nullptr);
  auto refused = parse_style_value(r, prop::layout_transition, StyleInput::text("bad"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StyleErrorKind::BadTransition);
  EXPECT_FALSE(parse_style_value(r, prop::press_transition, StyleInput::number(1)));
}

TEST(ExternalReaders, MotionReadersForScaleAndRotation) {
  install_scale_reader([](std::string_view t) -> std::optional<std::pair<double, double>> {
    if (t == "2 3") return std::pair{2.0, 3.0};
    if (t == "huge") return std::pair{1e39, 1.0};
    return std::nullopt;
  });
  install_rotation_axis_reader([](std::string_view t) -> std::optional<RotationAxisReading> {
    if (t == "45deg") return RotationAxisReading{45, 0, 0, 0};
    if (t == "bad axis") return RotationAxisReading{45, INFINITY, 0, 0};
    return std::nullopt;
  });
  StyleRecord r;
  ASSERT_TRUE(parse_style_value(r, prop::scale, StyleInput::text("2 3")));
  EXPECT_EQ(computed_property_value(r.style, prop::scale).vec2, (Vec2{2, 3}));
  EXPECT_FALSE(parse_style_value(r, prop::scale, StyleInput::text("huge")));
  ASSERT_TRUE(parse_style_value(r, prop::rotate, StyleInput::text("45deg")));
  EXPECT_EQ(computed_property_value(r.style, prop::rotate).number, 45);
  EXPECT_FALSE(parse_style_value(r, prop::rotate, StyleInput::text("bad axis")));
  EXPECT_EQ(parse_rotate_axis("45deg")->z, 1);  // an axis of zeros counts as z
}

TEST(ExternalReaders, AnimationListsAndTheirCheck) {
  install_animation_list_reader(
      [](std::string_view t) -> std::shared_ptr<const AnimationListValue> {
        return std::make_shared<TestAnimations>(t);
      });
  install_animation_check([](const AnimationListValue& list) {
    return static_cast<const TestAnimations&>(list).text != "spin 1s";
  });
  StyleRecord r;
  EXPECT_TRUE(parse_style_value(r, prop::animation, StyleInput::text("spin 1s")));
  auto refused = parse_style_value(r, prop::exit_animation, StyleInput::text("spin 1s"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StyleErrorKind::BadAnimation);
  EXPECT_TRUE(parse_style_value(r, prop::view_transition_new, StyleInput::text("fade 1s")));
}

TEST(Positions, LengthsPositionsAndObjectPosition) {
  auto calc = [](std::string_view t) -> std::string {
    auto r = parse_length_calc_text(t);
    if (std::holds_alternative<NotACalculation>(r)) return "no calculation";
    if (auto* m = std::get_if<CalcRefusal>(&r)) return std::string(std::get<std::string_view>(*m));
    std::string out;
    write_style_length_css(std::get<StyleLength>(r), out);
    return out;
  };
  const std::string sum =
      "a sum is a length only inside calc() or a comparison: calc(max(15px, "
      "env(safe-area-inset-bottom)) + 44px)";
  EXPECT_EQ(calc("calc(10px + 5px)"), "15px");
  EXPECT_EQ(calc("10px + 5px"), "no calculation");
  EXPECT_EQ(calc("10px + calc(5px)"), sum);
  EXPECT_EQ(calc("(10px)"), sum);
  EXPECT_EQ(parse_length_percentage_text("0")->tag, LengthTag::Px);
  EXPECT_FALSE(parse_length_percentage_text("0 0"));
  auto pos = [](std::string_view t) {
    auto v = parse_object_position(t);
    if (!v) return std::string("refused");
    std::string out;
    write_length_pair(out, *v);
    return out;
  };
  EXPECT_EQ(pos("right 10px bottom 20%"), "calc(100% - 10px) 80%");
  EXPECT_EQ(pos("bottom"), "50% 100%");
  EXPECT_EQ(pos("left bottom"), "0% 100%");
  EXPECT_EQ(pos("bottom left"), "0% 100%");
  EXPECT_EQ(pos("top 10px"), "refused");
  EXPECT_EQ(pos("10px top"), "10px 0%");
  EXPECT_EQ(pos("left 10px top"), "refused");
  EXPECT_EQ(pos("center 10px top 5px"), "refused");
  auto deferred = parse_object_position("var(--x) center");
  ASSERT_TRUE(deferred);
  EXPECT_TRUE(deferred->deferred);
  EXPECT_EQ(deferred->x, StyleLength::percent(50));
  EXPECT_TRUE(parse_object_position("1em center")->deferred);
  EXPECT_FALSE(parse_object_position("1em nowhere"));
}

TEST(SingleReaders, SafeAreaFitLiftThicknessAnchorsAndFlags) {
  auto names = [](std::string_view t) {
    auto v = parse_safe_area_properties(t);
    if (!v) return std::string("refused");
    std::string out;
    write_safe_area_properties(out, *v);
    return out;
  };
  EXPECT_EQ(names("--top: 10px; --top: 20px"), "--top: 20px;");
  EXPECT_EQ(names("--a: 1px; --b: 2px; --a: 3px"), "--b: 2px; --a: 3px;");
  for (const char* bad :
       {"--loram-top: 1px", "-top: 1px", "--: 1px", "--a 1px", "--a: 1px --b: 2px", "--a: 10cqw"})
    EXPECT_EQ(names(bad), "refused") << bad;
  EXPECT_EQ(parse_safe_area_properties("--a: 2rem")->entries->front().length.tag, LengthTag::Calc);
  EXPECT_EQ(names(""), "");
  EXPECT_TRUE(parse_safe_area_aspect_fit("none")->none);
  EXPECT_TRUE(parse_safe_area_aspect_fit("\xE2\x80\x83none\xC2\xA0")->none);
  EXPECT_EQ(parse_safe_area_aspect_fit("16 / 9")->width, 16);
  for (const char* bad : {"auto 16 / 9", "0 / 1", "1 / 0"})
    EXPECT_FALSE(parse_safe_area_aspect_fit(bad)) << bad;
  EXPECT_TRUE(parse_lift_shape("AUTO")->automatic);
  EXPECT_TRUE(parse_lift_shape("\xC2\xA0"
                               "auto\xE2\x80\xA8")
                  ->automatic);
  EXPECT_EQ(parse_lift_shape("None").error(),
            "`none` is `clip-path`'s: a lift always has an outline, so write `auto` for the "
            "node's own or a shape");
  auto thick = [](std::string_view t) {
    auto v = parse_decoration_thickness(t);
    if (!v) return std::string("refused");
    std::string out;
    write_decoration_thickness(out, *v);
    return out;
  };
  EXPECT_EQ(thick("From-Font"), "from-font");
  EXPECT_EQ(thick("2px"), "2px");
  EXPECT_EQ(thick("2"), "2px");
  EXPECT_EQ(thick("0"), "0px");
  EXPECT_EQ(thick("-1px"), "refused");
  EXPECT_EQ(thick("-1"), "refused");
  EXPECT_EQ(thick("50%"), "50%");
  EXPECT_EQ(thick("2em"), "refused");
  EXPECT_EQ(parse_anchor_edge("anchor(center)"), 1);
  EXPECT_EQ(parse_anchor_edge("anchor( top )"), 0);
  for (const char* bad : {"anchor(top) 1px", "anchor(left)", "anchor()", "anchor(top"})
    EXPECT_FALSE(parse_anchor_edge(bad)) << bad;
  EXPECT_EQ(parse_flag_or_switch(prop::safe_area_ignore, "keyboard top"), 6u);
  EXPECT_EQ(parse_flag_or_switch(prop::safe_area_ignore, "none"), 0u);
  EXPECT_FALSE(parse_flag_or_switch(prop::safe_area_ignore, "none top"));
  EXPECT_FALSE(parse_flag_or_switch(prop::safe_area_ignore, "top top"));
  EXPECT_FALSE(parse_flag_or_switch(prop::safe_area_ignore, "Top"));
  EXPECT_EQ(parse_flag_or_switch(prop::safe_area_bar, "region"), 128u);
  EXPECT_EQ(parse_flag_or_switch(prop::layout_margins_preserved, " true "), 1u);
  EXPECT_EQ(parse_flag_or_switch(prop::layout_margins_minimum, "true"), 0u);
  EXPECT_EQ(parse_flag_or_switch(prop::layout_margins_minimum, "false"), 1u);
  EXPECT_FALSE(parse_flag_or_switch(prop::layout_margins_minimum, "yes"));
  StyleRecord r;
  ASSERT_TRUE(parse_style_value(r, prop::safe_area_extend, StyleInput::text("start end")));
  EXPECT_EQ(computed_property_value(r.style, prop::safe_area_extend).number, 48);
}

TEST(Features, VariationsFeaturesPalettesAndStrokes) {
  auto var = [](std::string_view t) {
    auto v = parse_font_variations(t);
    if (!v) return std::string("refused");
    std::string out;
    write_font_variations(out, *v);
    return out;
  };
  EXPECT_EQ(var("\"wght\" 700, \"wght\" 400"), "\"wght\" 400");
  EXPECT_EQ(var("\"wght\" 700,"), "refused");
  std::string nine;
  for (char c = 'a'; c < 'a' + 9; ++c)
    nine += std::string(nine.empty() ? "" : ", ") + "\"aaa" + c + "\" 1";
  EXPECT_EQ(var(nine), "refused");
  auto feat = [](std::string_view t) {
    auto v = parse_font_features(t);
    if (!v) return std::string(v.error());
    std::string out;
    write_font_features(out, *v);
    return out;
  };
  EXPECT_EQ(feat("\"tnum\""), "\"tnum\" 1");
  EXPECT_EQ(feat("\"tnum\" off"), "\"tnum\" 0");
  EXPECT_EQ(feat("\"tnum\" 3"), "\"tnum\" 3");
  EXPECT_EQ(feat("\"tnum\" 70000"), "\"tnum\" 65535");
  EXPECT_EQ(feat("\"tnum\" -1"), "a feature's value is a non-negative integer, `on` or `off`");
  EXPECT_EQ(feat("\"tnu\""),
            "a feature's tag is exactly four printable ASCII characters, as `\"tnum\"`");
  std::string seventeen;
  for (int i = 0; i < 17; ++i)
    seventeen += std::string(i ? ", " : "") + "\"f" + static_cast<char>('a' + i / 10) +
                 static_cast<char>('0' + i % 10) + "x\"";
  EXPECT_EQ(feat(seventeen), "at most 16 distinct features in one font-feature-settings");
  EXPECT_EQ(feat("normal /* nothing */"), "normal");
  EXPECT_EQ(feat("normal \"tnum\""),
            "each feature is a quoted tag, as `\"cv05\"`, then an optional value; features are "
            "separated by commas");
  EXPECT_EQ(feat("\"tn\nm\""), "a feature's tag is a string on one line");
  FeatureReader words("+12.5%x");
  EXPECT_EQ(words.read_word().text, "+12.5%x");
  FeatureReader escaped("\\41 b");
  auto w = escaped.read_word();
  EXPECT_EQ(w.text, "Ab");
  EXPECT_TRUE(w.escaped);
  FeatureReader bad("\\D800");
  EXPECT_EQ(bad.read_word().text, "\xEF\xBF\xBD");
  FeatureReader open("\"cv05");
  EXPECT_EQ(*open.read_string(), "cv05");
  EXPECT_EQ(parse_symbol_palette("red blue green")->colors.size(), 3u);
  EXPECT_FALSE(parse_symbol_palette("red blue green red"));
  EXPECT_EQ(parse_symbol_palette("rgb(1, 2, 3) red")->colors.size(), 2u);
  EXPECT_EQ(parse_symbol_palette(spaced("red blue"))->colors.size(), 2u);
  EXPECT_TRUE(parse_symbol_palette(spaced("none"))->colors.empty());
  auto stroke = [](std::string_view t) {
    auto v = parse_text_stroke(t);
    if (!v) return std::string(v.error());
    std::string out;
    append_f32(out, v->width);
    if (!v->color.is_none()) {
      out += ' ';
      write_color_css(out, v->color, true);
    }
    return out;
  };
  EXPECT_EQ(stroke("2px red"), "2 #ff0000ff");
  EXPECT_EQ(stroke("red 2px"), "2 #ff0000ff");
  EXPECT_EQ(stroke("thick"), "5");
  EXPECT_EQ(stroke("MEDIUM currentColor"), "3");
  EXPECT_EQ(stroke("2px 3px"), "one width");
  EXPECT_EQ(stroke("thin 1px"), "one width");
  EXPECT_EQ(stroke("red blue 2px"), "one colour");
  EXPECT_EQ(stroke("red"), "write the width: `-webkit-text-stroke: <width> <colour>`");
  EXPECT_EQ(stroke("2 red"), "a word is neither a width in px (unitless zero) nor a colour");
  EXPECT_EQ(stroke("-1px red"), "a stroke width is never negative");
  EXPECT_EQ(stroke("0 red"), "0 #ff0000ff");
  EXPECT_EQ(stroke("1px rgb(0, 0, 0)"), "1 #000000ff");
  StyleRecord r;
  ASSERT_TRUE(parse_style_value(r, prop::text_stroke_width, StyleInput::text("2px red")));
  ASSERT_TRUE(parse_style_value(r, prop::text_stroke_color, StyleInput::text("2px red")));
  EXPECT_EQ(computed_property_value(r.style, prop::text_stroke_color).color,
            Color::from_rgba(0xff0000ff));
  auto refused = parse_style_value(r, prop::text_stroke_width, StyleInput::text("-1px"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(style_error_debug(refused.error()),
            "BadTextStroke { style: TextStrokeWidth, reason: \"a stroke width is never "
            "negative\" }");
}

TEST(Corners, ShapesAxesAndOrigins) {
  auto shape = [](std::string_view t) {
    auto v = parse_corner_shape(t);
    if (!v) return std::string(v.error());
    std::string out;
    write_corner_shape(out, *v);
    return out;
  };
  EXPECT_EQ(shape("scoop"), "superellipse(-1) superellipse(-1) superellipse(-1) superellipse(-1)");
  EXPECT_EQ(shape("round notch"),
            "superellipse(1) superellipse(-infinity) superellipse(1) superellipse(-infinity)");
  EXPECT_EQ(shape("bevel square round"),
            "superellipse(0) superellipse(infinity) superellipse(1) superellipse(infinity)");
  EXPECT_EQ(shape("SuperEllipse(-Infinity)").substr(0, 23), "superellipse(-infinity)");
  EXPECT_EQ(shape("superellipse(abc)"), "superellipse() takes a number, infinity or -infinity");
  EXPECT_EQ(shape("superellipse(2"), "superellipse( needs its )");
  EXPECT_EQ(shape("round round round round round"), "one to four corner shapes");
  EXPECT_EQ(shape(spaced("round\xE3\x80\x80"
                         "notch")),
            shape("round notch"));
  EXPECT_EQ(shape(spaced("scoop\xC2\x85"
                         "superellipse(\xC2\xA0"
                         "2\xE3\x80\x80)")),
            shape("scoop superellipse(2)"));
  EXPECT_EQ(shape(spaced("")), "one to four corner shapes");
  EXPECT_EQ(shape("  "), "one to four corner shapes");
  EXPECT_EQ(shape("oval"),
            "round, squircle, square, bevel, scoop, notch, superellipse(<number>) or "
            "-loram-continuous");
  EXPECT_FALSE(parse_rotate_axis("0 0 0"));
  EXPECT_EQ(parse_rotate_axis("Y")->y, 1);
  auto origin = [](std::string_view t) {
    auto v = parse_transform_origin(t);
    if (!v) return std::string("refused");
    std::string out;
    write_length_pair(out, *v);
    return out;
  };
  EXPECT_EQ(origin("right"), "100% 50%");
  EXPECT_EQ(origin("top"), "50% 0%");
  EXPECT_EQ(origin("top left"), "0% 0%");
  EXPECT_EQ(origin("left top"), "0% 0%");
  EXPECT_EQ(origin("10px top"), "10px 0%");
  EXPECT_EQ(origin("top 10px"), "refused");
  EXPECT_EQ(origin("10px 20px 0"), "10px 20px");
  EXPECT_EQ(origin("10px 20px 5px"), "refused");
  EXPECT_EQ(origin("left right"), "refused");
  EXPECT_EQ(origin("center left"), "0% 50%");
  EXPECT_EQ(origin("10px left"), "refused");
  EXPECT_EQ(origin(spaced("top\xC2\xA0"
                          "left")),
            "0% 0%");
  EXPECT_EQ(origin(spaced("10px\xE3\x80\x80"
                          "top\xC2\x85"
                          "0")),
            "10px 0%");
  EXPECT_EQ(parse_origin_component("TOP").axis, 0);
  EXPECT_EQ(parse_origin_component("middle").axis, 255);
  EXPECT_EQ(parse_origin_component("").axis, 255);
}

TEST(Transforms, ListsAndReaders) {
  auto list = [](std::string_view t) {
    auto v = parse_transform_list(t);
    if (!v) return std::string("refused");
    std::string out;
    write_transform_list(out, *v);
    return out;
  };
  EXPECT_EQ(list("translate(10)"), "translate(10 0)");
  EXPECT_EQ(list("translateX(5px)"), "translate(5 0)");
  EXPECT_EQ(list("TRANSLATEY(3)"), "translate(0 3)");
  EXPECT_EQ(list("scale(2)"), "scale(2 2)");
  EXPECT_EQ(list("scaleY(3)"), "scale(1 3)");
  EXPECT_EQ(list("rotate(0.5turn)"), "rotate(180 0 0)");
  EXPECT_EQ(list("rotate(100grad)"), "rotate(90 0 0)");
  EXPECT_EQ(list("rotate(45 10 10)"), "rotate(45 10 10)");
  EXPECT_EQ(list("rotate(45 10)"), "refused");
  EXPECT_EQ(list("matrix(1,0,0,1,10,20)"), list("matrix(1 0 0 1 10 20)"));
  EXPECT_EQ(list("matrix(1 0 0 1 10)"), "refused");
  EXPECT_EQ(list("translate(1"), "refused");
  EXPECT_EQ(list(" none "), "none");
  EXPECT_EQ(list(spaced("none")), "none");
  EXPECT_EQ(list(spaced("translate(10)")), "translate(10 0)");
  EXPECT_EQ(list(spaced("scale(2)\xC2\xA0"
                        "rotate(\xE3\x80\x80"
                        "45deg\xC2\x85)")),
            "scale(2 2) rotate(45 0 0)");
  std::string many;
  for (int i = 0; i < 32; ++i)
    many += "scale(1) ";
  EXPECT_NE(list(many), "refused");
  EXPECT_EQ(list(many + "scale(1)"), "refused");
  EXPECT_EQ(parse_svg_length("1in").value, 96);
  EXPECT_EQ(parse_svg_length("2.54cm").value, 96);
  EXPECT_EQ(parse_svg_length("12pt").value, 16);
  EXPECT_EQ(parse_svg_length("50%").kind, SvgLength::Percent);
  EXPECT_EQ(parse_svg_length("1 px").kind, SvgLength::Invalid);
  EXPECT_EQ(parse_svg_length("1em").kind, SvgLength::Invalid);
  EXPECT_EQ(parse_svg_length(spaced("1in")).value, 96);
  EXPECT_EQ(parse_svg_length(spaced("50%")).kind, SvgLength::Percent);
  EXPECT_EQ(parse_svg_length("1\xC2\xA0"
                             "px")
                .kind,
            SvgLength::Invalid);
  EXPECT_EQ(parse_svg_px_number(spaced("5px")), 5.0f);
  EXPECT_EQ(parse_plain_number(spaced("5")), 5.0f);
  EXPECT_EQ(parse_angle_degrees(spaced("0.5turn")), 180.0f);
  EXPECT_EQ(parse_svg_length("1e2").value, 100);
}

TEST(SvgValues, PaintsMarkersOrdersAndDashes) {
  auto paint = [](std::string_view t) {
    auto v = parse_svg_paint(t);
    if (!v) return std::string("refused");
    std::string out;
    write_paint(out, *v);
    return out;
  };
  EXPECT_EQ(paint("url(#grad) red"), "url(#grad) #ff0000ff");
  EXPECT_EQ(paint("url('#grad')"), "url(#grad)");
  EXPECT_EQ(paint("url(grad)"), "refused");
  EXPECT_EQ(paint("url(#)"), "refused");
  EXPECT_EQ(paint("CurrentColor"), "currentcolor");
  EXPECT_EQ(paint("NONE"), "none");
  EXPECT_EQ(paint(spaced("NONE")), "none");
  EXPECT_EQ(paint(spaced("url(\xC2\xA0'#grad'\xE3\x80\x80)\xC2\x85red")), "url(#grad) #ff0000ff");
  EXPECT_EQ(parse_marker_ref(spaced("url(#arrow)"))->id, "arrow");
  EXPECT_TRUE(parse_marker_ref(spaced("none"))->none);
  EXPECT_EQ(parse_marker_ref("url(\"#arrow\")")->id, "arrow");
  EXPECT_FALSE(parse_marker_ref("url(#arrow) more"));
  auto order = [](std::string_view t) {
    auto v = parse_paint_order(t);
    if (!v) return std::string("refused");
    std::string out;
    write_paint_order(out, *v);
    return out;
  };
  EXPECT_EQ(order("stroke"), "stroke fill markers");
  EXPECT_EQ(order("markers stroke"), "markers stroke fill");
  EXPECT_EQ(order("fill fill"), "refused");
  EXPECT_EQ(order(spaced("markers\xC2\x85stroke")), "markers stroke fill");
  EXPECT_EQ(order(spaced("normal")), "fill stroke markers");
  EXPECT_EQ(parse_dash_array(spaced("4, 2"))->lengths, (std::vector<float>{4, 2}));
  EXPECT_TRUE(parse_dash_array(spaced("none"))->lengths.empty());
  EXPECT_EQ(parse_dash_array("4, 2")->lengths, (std::vector<float>{4, 2}));
  EXPECT_EQ(parse_dash_array("4px 2px")->lengths, (std::vector<float>{4, 2}));
  EXPECT_FALSE(parse_dash_array("4PX"));
  EXPECT_FALSE(parse_dash_array("-1"));
  EXPECT_FALSE(parse_dash_array(",,,"));
  std::string many;
  for (int i = 0; i < 65; ++i)
    many += "1 ";
  EXPECT_FALSE(parse_dash_array(many));
  EXPECT_TRUE(parse_dash_array(many.substr(2)));
  EXPECT_FALSE(parse_aspect_ratio("auto auto"));
  EXPECT_FALSE(parse_aspect_ratio("16 /"));
  EXPECT_EQ(parse_aspect_ratio("auto")->given, false);
}

}  // namespace
}  // namespace kernel::style
