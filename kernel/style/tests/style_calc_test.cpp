#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "kernel/style/calc.h"
#include "kernel/style/calc_parse.h"
#include "kernel/style/calc_write.h"
#include "kernel/style/value.h"

namespace kernel::style {
namespace {

CalcNode parsed(std::string_view text, bool strict = true) {
  CalcParsed p = parse_calc_length(text, strict);
  EXPECT_TRUE(p.ok) << text;
  return std::move(p.node);
}

std::string refusal(std::string_view text, bool strict = true) {
  CalcParsed p = parse_calc_length(text, strict);
  if (p.ok) return "accepted";
  if (auto* m = std::get_if<std::string_view>(&p.refusal)) return std::string(*m);
  std::string out;
  write_env_refusal_debug(std::get<EnvRefusal>(p.refusal), out);
  return out;
}

// The text written back after simplification.
std::string simplified(std::string_view text) {
  CalcNode n = simplify_calc(parsed(text));
  canonicalize_nan(n);
  std::string out;
  write_calc_css(n, out);
  return out;
}

const std::string kWhiteSpace =
    "`+` and `-` take white space on both sides, as CSS requires: calc(max(15px, "
    "env(safe-area-inset-bottom)) + 44px)";
const std::string kNumber =
    "a number where a length goes inside calc(), min(), max() or clamp() takes a unit, as CSS "
    "requires, zero too: 0px, 15px";
const std::string kMultiply =
    "`*` multiplies by a number and `/` divides by one: a length times or over a length is not "
    "supported";
const std::string kNone =
    "`none` is clamp()'s first or third argument only: clamp(none, 20px, 50px)";
const std::string kClamp = "clamp() takes exactly three arguments: clamp(<min>, <value>, <max>)";
const std::string kSyntax =
    "a math function takes arguments separated by commas, inside balanced parentheses";
const std::string kNesting =
    "calc(), min(), max() and clamp() nest at most 32 deep in one length, parentheses included";

TEST(CalcGrammar, AcceptedTextsSimplifyAndWriteBack) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"calc(100% - 20px)", "calc(100% - 20px)"},
      {"calc(100% -/**/ 20px)", "calc(100% - 20px)"},
      {"calc(2*3px)", "calc(6px)"},
      {"calc(3px / 2)", "calc(1.5px)"},
      {"calc(1in)", "calc(96px)"},
      {"calc(2.54cm)", "calc(96px)"},
      {"calc(1ch + 1lh)", "calc(24px)"},
      {"calc(1REM)", "calc(1rem)"},
      {"calc(1vmin)", "calc(1vmin)"},
      {"calc(2px * min(1, 2))", "calc(2px)"},
      {"calc(max(15px, 1px) + 44px)", "calc(59px)"},
      {"clamp(none, 20px, 50px)", "calc(20px)"},
      {"clamp(10px, 50%, 20px)", "clamp(10px, 50%, 20px)"},
      {"calc(10px - 5px)", "calc(5px)"},
      {"calc(10px - 10px)", "calc(0px)"},
      {"calc(2 * 3 * 4px)", "calc(24px)"},
      {"calc(4px * 2 / 4)", "calc(2px)"},
      {"calc(2 * (10px + 5%))", "calc(10% + 20px)"},
      {"calc(1vw + 1vh + 2vw)", "calc(1vh + 3vw)"},
      {"calc(1rem + 2px)", "calc(2px + 1rem)"},
      {"min(10px, 20px, 5%)", "min(10px, 5%)"},
      {"min(10px)", "calc(10px)"},
      {"max(1vw, 2vh)", "max(1vw, 2vh)"},
      {"clamp(10px, 50px, 20px)", "calc(20px)"},
      {"calc(PI * 1px)", "calc(3.141592653589793px)"},
      {"calc(-Infinity * 1px)", "calc(-infinity * 1px)"},
      {"calc(-0px)", "calc(0px)"},
      {"calc(0 / 0 * 1vw)", "calc(NaN * 1vw)"},
      {"calc(env(safe-area-inset-top) + 20px)", "calc(20px + env(safe-area-inset-top))"},
      {"min(15px, env(safe-area-inset-bottom))", "min(15px, env(safe-area-inset-bottom))"},
      {"calc(var(--gap, 8px) * 2)", "calc(2 * var(--gap, 8px))"},
      {"calc(var(--loram-safe-area-inset-top) + 1px)",
       "calc(1px + var(--loram-safe-area-inset-top))"},
      {"var(--loram-bar-inset-start, 4px)", "var(--loram-bar-inset-start, 4px)"},
      {"var(--loram-native-3-safe-area-inset-end)", "var(--loram-native-3-safe-area-inset-end)"},
      {"var(--loram-tab-content-safe-area-inset-left)",
       "var(--loram-tab-content-safe-area-inset-left)"},
      {"var(--loram-target-side-bar-safe-area-inset-top)",
       "var(--loram-target-side-bar-safe-area-inset-top)"},
      {"var(--loram-viewport-segment-right-1-0)", "var(--loram-viewport-segment-right-1-0)"},
      {"max(1px + 2px, 3vw)", "max(3px, 3vw)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(simplified(c.text), c.written) << c.text;
}

TEST(CalcGrammar, RefusedTextsGiveTheirMessages) {
  struct Case {
    const char* text;
    std::string message;
  } cases[] = {
      {"calc(100%-20px)", kWhiteSpace},
      {"calc(100% -20px)", kWhiteSpace},
      {"calc(100% -/**/20px)", kWhiteSpace},
      {"calc(3px * 2px)", kMultiply},
      {"calc(2 / 3px)", kMultiply},
      {"calc(1em)", "em is not supported inside calc(), min(), max() or clamp(); write rem or px"},
      {"calc(2)", kNumber},
      {"min(1, 2)", kNumber},
      {"calc(1px + 2)", kNumber},
      {"max(15px, 1px) + 44px",
       "a sum is a length only inside calc() or a comparison: calc(max(15px, "
       "env(safe-area-inset-bottom)) + 44px)"},
      {"clamp(10px, none, 50px)", kNone},
      {"min(none, 1px)", kNone},
      {"calc(none)", kNone},
      {"clamp(1px, 2px)", kClamp},
      {"clamp(1px, 2px, 3px, 4px)", kClamp},
      {"clamp()", kClamp},
      {"min()", "min() and max() take one or more arguments, separated by commas"},
      {"min(1px,)", kSyntax},
      {"calc(1px 2px)", kSyntax},
      {"calc(1px", "accepted"},  // a block the text leaves open ends with it
      {"calc(foo(1px))",
       "inside a length the functions are calc(), min(), max(), clamp(), env() and var()"},
      {"calc(env(safe-area-inset-top, 4px))",
       "an env() with a fallback is read once substituted, by the property it is a value of"},
      {"calc(env(nowhere))", "UnknownVariable"},
      {"min(env(nowhere), 1px)",
       "env() names safe-area-inset-top/right/bottom/left, "
       "viewport-segment-width/height/top/left/bottom/right x y, titlebar-area-x/y/width/height, "
       "or keyboard-inset-top/right/bottom/left/width/height"},
      {"calc(env(-loram-layout-margins-inset-left))", "RetiredRegion(LayoutMargins, Left)"},
      {"calc(env(viewport-segment-width 0 0))", "Unlinked"},
      {"calc(var(--x, 2))", "a custom property here is a length, so its fallback is a length too"},
      {"calc(var(--x, 1px + 2px))", kWhiteSpace},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal(c.text), c.message) << c.text;
  EXPECT_TRUE(
      refusal("calc(infinite * 1px)").starts_with("calc(), min(), max() and clamp() take px"));
  EXPECT_TRUE(refusal("calc(var(foo))").starts_with("a length's var() reads a custom property"));
  for (const char* bad : {"calc(var(--loram-x))", "calc(var(--loram-bar-inset-top))",
                          "calc(var(--loram-native-0-safe-area-inset-top))",
                          "calc(var(--loram-native-03-safe-area-inset-top))",
                          "calc(var(--loram-target--a-safe-area-inset-top))",
                          "calc(var(--loram-viewport-segment-width-16-0))",
                          "calc(var(--loram-viewport-segment-width-01-0))"})
    EXPECT_TRUE(refusal(bad).starts_with("a length's var() reads")) << bad;
}

std::string values(int n) {
  std::string s = "calc(1px";
  for (int i = 1; i < n; ++i)
    s += " + 1px";
  return s + ")";
}
std::string nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i)
    s += "calc(";
  s += "1px";
  for (int i = 0; i < levels; ++i)
    s += ")";
  return s;
}

TEST(CalcGrammar, LimitsOfValuesAndNesting) {
  EXPECT_EQ(refusal(values(32)), "accepted");
  EXPECT_EQ(refusal(values(33)), "one length holds at most 32 values");
  EXPECT_EQ(refusal(values(2112), false), "accepted");
  EXPECT_EQ(refusal(values(2113), false), "one length holds at most 32 values");
  EXPECT_EQ(refusal(nested(32)), "accepted");
  EXPECT_EQ(refusal(nested(33)), kNesting);
  EXPECT_EQ(refusal(nested(66), false), "accepted");
  EXPECT_EQ(refusal(nested(67), false), kNesting);
  // The tokenizer's own block limit is a syntax error.
  std::string deep;
  for (int i = 0; i < 80; ++i)
    deep += "(";
  EXPECT_EQ(refusal("calc" + deep), kSyntax);
}

TEST(CalcWriter, WritesTreesAsText) {
  auto px = [](double v) { return CalcNode::leaf(v, CalcUnit::Px); };
  auto pct = [](double v) { return CalcNode::leaf(v, CalcUnit::Percent); };
  auto num = [](double v) { return CalcNode::leaf(v, CalcUnit::Number); };
  auto css = [](const CalcNode& n) {
    std::string s;
    write_calc_css(n, s);
    return s;
  };
  auto length = [](const CalcNode& n) {
    std::string s;
    write_calc_length(n, s);
    return s;
  };
  EXPECT_EQ(css(CalcNode::list(CalcNodeKind::Sum,
                               {pct(100), CalcNode::wrap(CalcNodeKind::Negate, px(20))})),
            "calc(100% - 20px)");
  EXPECT_EQ(css(CalcNode::list(CalcNodeKind::Sum, {pct(100), px(-20)})), "calc(100% - 20px)");
  EXPECT_EQ(css(CalcNode::list(CalcNodeKind::Sum, {px(-20), pct(100)})), "calc(-20px + 100%)");
  EXPECT_EQ(css(CalcNode::list(CalcNodeKind::Product,
                               {num(2), CalcNode::list(CalcNodeKind::Sum,
                                                       {px(1), CalcNode::leaf(1, CalcUnit::Vw)})})),
            "calc(2 * (1px + 1vw))");
  EXPECT_EQ(css(CalcNode::list(CalcNodeKind::Product,
                               {px(3), CalcNode::wrap(CalcNodeKind::Invert, num(2))})),
            "calc(3px / 2)");
  EXPECT_EQ(css(CalcNode::wrap(CalcNodeKind::Negate, CalcNode::leaf(1, CalcUnit::Rem))),
            "calc(-1 * 1rem)");
  EXPECT_EQ(css(CalcNode::wrap(CalcNodeKind::Invert, num(4))), "calc(1 / 4)");
  EXPECT_EQ(css(px(12)), "calc(12px)");
  EXPECT_EQ(length(px(12)), "12px");
  EXPECT_EQ(length(px(-0.0)), "calc(-1 * 0px)");
  EXPECT_EQ(css(px(INFINITY)), "calc(infinity * 1px)");
  EXPECT_EQ(css(CalcNode::list(CalcNodeKind::Min, {px(15), CalcNode::env(6, 2)})),
            "min(15px, env(safe-area-inset-bottom))");
  CalcNode clamp;
  clamp.kind = CalcNodeKind::Clamp;
  clamp.clamp_present = 6;
  clamp.children = {CalcNode(), px(20), px(50)};
  EXPECT_EQ(css(clamp), "clamp(none, 20px, 50px)");
  EXPECT_EQ(css(CalcNode::list(CalcNodeKind::Max,
                               {CalcNode::list(CalcNodeKind::Sum, {px(1), px(2)}), px(3)})),
            "max(1px + 2px, 3px)");
  CalcNode var;
  var.kind = CalcNodeKind::Var;
  var.name = std::make_shared<const std::string>("--gap");
  var.has_fallback = true;
  var.children = {px(8)};
  EXPECT_EQ(css(var), "var(--gap, 8px)");
  var.children = {CalcNode::list(CalcNodeKind::Sum, {px(4), px(4)})};
  EXPECT_EQ(css(var), "var(--gap, calc(4px + 4px))");
  CalcNode obs;
  obs.kind = CalcNodeKind::ObservationVar;
  obs.a = 1;
  obs.prefix_code = 3;
  obs.b = 0;
  obs.c = 5;
  EXPECT_EQ(css(obs), "var(--loram-native-3-safe-area-inset-end)");
  obs.a = 0;
  obs.b = 10;
  obs.c = 4;
  EXPECT_EQ(css(obs), "var(--loram-bar-inset-start)");
}

TEST(CalcWriter, WrittenTextReadsBackToTheSameTree) {
  const char* texts[] = {
      "calc(100% - 20px)",
      "calc(2 * (10px + 5vw))",
      "calc(-0px * 1)",
      "calc(1e300px * 1e300)",
      "calc(0 / 0 * 1vw)",
      "calc(0.1px + 0.2%)",
      "min(15px, 3vh, 2%)",
      "clamp(none, 1rem, 50%)",
      "calc(1px / 3)",
      "calc(var(--a, 2px) - 3px)",
      "max(env(keyboard-inset-height), 1cqmin)",
      "calc(-1 * (1vw + 2vh))",
      "calc(1px / (2 * 3vw / 1vw))",
  };
  for (const char* text : texts) {
    CalcParsed first = parse_calc_length(text, true);
    if (!first.ok) continue;  // e.g. length over length: not every sample is a length
    CalcNode tree = simplify_calc(std::move(first.node));
    canonicalize_nan(tree);
    std::string written;
    write_calc_css(tree, written);
    CalcParsed again = parse_calc_length(written, true);
    ASSERT_TRUE(again.ok) << text << " -> " << written;
    CalcNode back = simplify_calc(std::move(again.node));
    canonicalize_nan(back);
    EXPECT_EQ(back, tree) << text << " -> " << written;
  }
}

TEST(CalcIntern, SharesEqualTreesAndForgetsDroppedOnes) {
  auto tree = [] { return simplify_calc(parsed("calc(50% + 10vw)")); };
  CalcHandle a = intern_calc(tree());
  CalcHandle b = intern_calc(tree());
  EXPECT_EQ(a, b);
  std::uint64_t number = a->number;
  a.reset();
  b.reset();
  CalcHandle c = intern_calc(tree());
  EXPECT_GT(c->number, number);
  // A deferred declaration never shares a key with a tree.
  CalcHandle d = intern_calc(DeferredDeclaration{"calc(50% + 10vw)", 0});
  EXPECT_NE(c, d);
  EXPECT_NE(c->key->front(), 9);
  EXPECT_EQ(d->key->front(), 9);
}

TEST(CalcIntern, CompactLengthForms) {
  auto length = [](std::string_view text) {
    CalcNode n = simplify_calc(parsed(text));
    canonicalize_nan(n);
    return make_style_length(std::move(n));
  };
  StyleLength pp = length("calc(50% + 10px)");
  EXPECT_EQ(pp.tag, LengthTag::PercentPx);
  EXPECT_EQ(pp.value, 50);
  EXPECT_EQ(pp.value2, 10);
  EXPECT_EQ(length("calc(10px + 50%)").tag, LengthTag::PercentPx);
  EXPECT_EQ(length("calc(50% + 10vw)").tag, LengthTag::Calc);
  StyleLength inset = length("calc(env(safe-area-inset-top) + 20px)");
  EXPECT_EQ(inset.tag, LengthTag::SafeArea);
  EXPECT_EQ(inset.b0, 0);
  EXPECT_EQ(inset.value, 20);
  EXPECT_EQ(length("calc(env(safe-area-inset-top) + 0px)").tag, LengthTag::Calc);
  EXPECT_EQ(length("calc(env(keyboard-inset-bottom))").tag, LengthTag::Calc);
  EXPECT_EQ(length("calc(1e30px)").value, 33554432.0f);
  EXPECT_EQ(length("calc(0 / 0 * 1px)").value, 0.0f);
  StyleLength neg_zero = make_style_length(CalcNode::leaf(-0.0, CalcUnit::Px));
  EXPECT_FALSE(std::signbit(neg_zero.value));
  EXPECT_EQ(length("calc(0.1vw)").tag, LengthTag::Calc);
  EXPECT_EQ(length("calc(50vw)").tag, LengthTag::Relative);
  // Two NaN calculations of one unit share a handle.
  EXPECT_EQ(length("calc(0 / 0 * 1vw)").calc, length("calc(0 / 0 * 1vw + 0vw)").calc);
}

TEST(CalcQueries, ContainerUnitsAndPercent) {
  EXPECT_TRUE(calc_has_percent(parsed("calc(1px + 2%)")));
  EXPECT_FALSE(calc_has_percent(parsed("calc(1px + 2vw)")));
  EXPECT_TRUE(style_value_any(parsed("clamp(none, 1px, 2cqi)"), is_container_unit_leaf));
  EXPECT_TRUE(style_value_any(parsed("var(--x, 1cqw)"), is_container_unit_leaf));
  EXPECT_TRUE(
      calc_uses_container_units(intern_calc(DeferredDeclaration{"calc(10CQW + var(--x))", 0})));
  EXPECT_TRUE(calc_uses_container_units(intern_calc(DeferredDeclaration{"var(--a\\63 q)", 0})));
  EXPECT_FALSE(calc_uses_container_units(intern_calc(DeferredDeclaration{"var(--x)", 0})));
}

}  // namespace
}  // namespace kernel::style
