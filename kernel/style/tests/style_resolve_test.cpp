#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/style/calc_parse.h"
#include "kernel/style/parser.h"
#include "kernel/style/resolve.h"

namespace kernel::style {
namespace {

StyleLength length_of(PropertyId p, std::string_view text) {
  auto l = parse_length_value(StyleInput::text(text), p, property_has(p, kFlag_auto));
  EXPECT_TRUE(l.has_value()) << text;
  return l ? *l : StyleLength{};
}

ResolveEnv phone() {
  ResolveEnv env;
  env.viewport_width = 800;
  env.viewport_height = 600;
  env.safe_area[0] = 47;
  return env;
}

CustomProperty custom(std::string_view name, std::string_view value) {
  CalcParsed p = parse_calc_length(value, true);
  EXPECT_TRUE(p.ok) << value;
  return {std::make_shared<const std::string>(name), simplify_calc(std::move(p.node))};
}

TEST(Resolve, RelativeUnitsAndInsets) {
  ResolveEnv env = phone();
  EXPECT_EQ(resolve_length_px(length_of(prop::width, "50vw"), env).value, 400);
  env.viewport_override = true;
  env.override_width = 600;
  EXPECT_EQ(resolve_length_px(length_of(prop::width, "50vw"), env).value, 300);
  env = phone();
  EXPECT_EQ(resolve_length_px(length_of(prop::width, "10cqw"), env).value, 80);
  StyleLength inset = length_of(prop::top, "calc(env(safe-area-inset-top) + 20px)");
  EXPECT_EQ(resolve_length_px(inset, env).value, 67);
  env.safe_area[0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(resolve_length_px(inset, env).value, 0);
}

TEST(Resolve, PercentagesWaitForTheirBase) {
  ResolveEnv env = phone();
  StyleLength pp = length_of(prop::width, "calc(50% + 10px)");
  EXPECT_EQ(resolve_length_px(pp, env).tag, LengthTag::PercentPx);
  EXPECT_EQ(*resolve_length_with_base(pp, env, 200.0), 110);
  StyleLength m = length_of(prop::width, "min(10px, 5%)");
  EXPECT_EQ(resolve_length_px(m, env).tag, LengthTag::Calc);
  EXPECT_EQ(*resolve_length_with_base(m, env, 100.0), 5);
  EXPECT_FALSE(resolve_length_with_base(m, env, std::nullopt).has_value());
}

TEST(Resolve, CustomPropertiesAndLimits) {
  ResolveEnv env = phone();
  env.custom_properties.push_back(custom("--gap", "8px"));
  env.custom_properties.push_back(custom("--inset", "12px"));
  StyleLength twice = length_of(prop::width, "calc(var(--gap) * 2)");
  EXPECT_EQ(resolve_length_px(twice, env).value, 16);
  StyleLength missing = length_of(prop::width, "calc(var(--nothing) * 2)");
  EXPECT_EQ(resolve_length_px(missing, env).tag, LengthTag::Auto);
  StyleLength rest = length_of(prop::width, "calc(100% - var(--inset))");
  StyleLength r = resolve_length_px(rest, env);
  EXPECT_EQ(r.tag, LengthTag::PercentPx);
  EXPECT_EQ(r.value, 100);
  EXPECT_EQ(r.value2, -12);
  // A value declared without a value counts as not declared, and the search stops there.
  ResolveEnv shadowed = phone();
  shadowed.custom_properties.push_back(
      {std::make_shared<const std::string>("--gap"), std::nullopt});
  shadowed.custom_properties.push_back(custom("--gap", "8px"));
  EXPECT_EQ(find_custom_property(shadowed, "--gap"), nullptr);
  EXPECT_EQ(resolve_length_px(length_of(prop::width, "calc(1e300px * 1e300)"), env).value,
            33554432);
}

TEST(Resolve, KeyboardAndTitlebarValues) {
  ResolveEnv env;
  env.viewport_width = 390;
  env.viewport_height = 844;
  env.keyboard = {0, 500, 390, 344};
  double expected[] = {500, 0, 0, 0, 390, 344};
  for (std::uint8_t i = 0; i < 6; ++i)
    EXPECT_EQ(*env_value(kEnvKeyboardInset, i, env), expected[i]);
  env.keyboard.width = 0;
  for (std::uint8_t i = 0; i < 6; ++i)
    EXPECT_EQ(*env_value(kEnvKeyboardInset, i, env), 0);
  EXPECT_FALSE(env_value(kEnvTitlebarArea, 0, env).has_value());
}

TEST(Resolve, EnvFallbacksAreHeldUntilANodeIsKnown) {
  StyleLength held = length_of(prop::height, "calc(env(titlebar-area-height, 28px) + 4px)");
  ASSERT_EQ(held.tag, LengthTag::Calc);
  EXPECT_TRUE(std::holds_alternative<DeferredDeclaration>(held.calc->value));
  ResolveEnv env = phone();
  EXPECT_EQ(resolve_length_px(held, env).value, 32);  // no titlebar: the fallback stands in
  env.has_titlebar = true;
  env.titlebar = {0, 0, 800, 40};
  EXPECT_EQ(resolve_length_px(held, env).value, 44);
  StyleLength top = length_of(prop::top, "env(safe-area-inset-top, 20px)");
  EXPECT_EQ(resolve_length_px(top, phone()).value, 47);
  // rem in an env() fallback is refused when the value is declared.
  auto refused =
      parse_length_value(StyleInput::text("calc(env(safe-area-inset-top, 1rem))"), prop::top, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StyleErrorKind::BadComparison);
}

TEST(Resolve, ObservedInsetsTargetsAndSegments) {
  ResolveEnv env = phone();
  ObservedInsets observed;
  observed.values[0][3] = 11;  // safe-area, left
  observed.values[0][1] = 22;  // safe-area, right
  env.observed = observed;
  StyleLength start =
      length_of(prop::padding_left, "calc(var(--loram-safe-area-inset-start) + 1px)");
  EXPECT_EQ(resolve_length_px(start, env).value, 12);
  env.right_to_left = true;
  EXPECT_EQ(resolve_length_px(start, env).value, 23);
  // Prefixed: only the safe-area family, through the targets.
  TargetInfo targets;
  targets.native_chain.push_back({0, TargetSafeArea{true, {5, 6, 7, 8}}});
  env.targets = targets;
  EXPECT_EQ(
      resolve_length_px(length_of(prop::padding_top, "var(--loram-owner-safe-area-inset-top)"), env)
          .value,
      5);
  EXPECT_EQ(resolve_length_px(
                length_of(prop::padding_top, "var(--loram-parent-safe-area-inset-top, 9px)"), env)
                .value,
            9);
  env.segment_columns = 2;
  env.segment_rows = 1;
  env.segments = {{0, 0, 400, 800}, {400, 0, 400, 800}};
  EXPECT_EQ(
      resolve_length_px(length_of(prop::width, "var(--loram-viewport-segment-right-1-0)"), env)
          .value,
      800);
  EXPECT_EQ(resolve_length_px(length_of(prop::width, "var(--loram-viewport-segment-left-1-0)"), env)
                .value,
            400);
  EXPECT_EQ(
      resolve_length_px(length_of(prop::width, "var(--loram-viewport-segment-left-2-0)"), env).tag,
      LengthTag::Auto);
}

TEST(Substitution, TextRewrittenWithANodesValues) {
  ResolveEnv env = phone();
  env.custom_properties.push_back(custom("--a", "1px"));
  env.custom_properties.push_back(custom("--b", "2px"));
  auto text = [](std::string_view t, const ResolveEnv* e) {
    auto r = substitute_calc_text(t, e);
    if (!r) return std::string("failed");
    return r->text + (r->needs_node ? " [node]" : "");
  };
  EXPECT_EQ(text("calc(1em + 2px)", &env), "calc(16px + 2px)");
  EXPECT_EQ(text("calc(1em + 2px)", nullptr), "calc(1px + 2px)");
  EXPECT_EQ(text("10px/* note */ 20px", nullptr), "10px 20px");
  EXPECT_EQ(text("var(--a)var(--b)", &env), "1px/**/2px [node]");
  EXPECT_EQ(text("env(safe-area-inset-top, 20px)", nullptr),
            "env(safe-area-inset-top, 20px) [node]");
  EXPECT_EQ(text("env(safe-area-inset-top, 20px)", &env), "47px [node]");
  for (const char* bad : {"var(--)", "var(-x)", "var(--x 1px)", "1px;", "1px !important"})
    EXPECT_EQ(text(bad, &env), "failed") << bad;
  EXPECT_EQ(text("var(--x, )", nullptr), " [node]");
  EXPECT_EQ(text("var(--missing, 3px)", &env), " 3px [node]");
  // A custom property that names itself fails after the depth limit.
  ResolveEnv looping = phone();
  CalcParsed self = parse_calc_length("var(--self)", true);
  looping.custom_properties.push_back(
      {std::make_shared<const std::string>("--self"), std::move(self.node)});
  EXPECT_EQ(text("var(--self)", &looping), "failed");
}

TEST(Resolve, JoinedPiecesKeepTheirTokens) {
  EXPECT_TRUE(needs_separator("1px", "2px"));
  EXPECT_FALSE(needs_separator("1px", " "));
  EXPECT_FALSE(needs_separator(" ", "\t"));
  EXPECT_TRUE(needs_separator("a", "b"));
  EXPECT_FALSE(needs_separator("(", "1px"));
}

TEST(Resolve, ExtentCountsValuesAndDepth) {
  CalcParsed p = parse_calc_length("calc(2 * (1px + 2vw) + min(1px, 2px))", true);
  ASSERT_TRUE(p.ok);
  CalcExtent e = calc_extent(p.node);
  EXPECT_EQ(e.values, 5u);
  EXPECT_EQ(e.depth, 2u);
}

}  // namespace
}  // namespace kernel::style
