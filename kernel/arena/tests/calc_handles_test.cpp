#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/fault.h"
#include "kernel/arena/calc_handles.h"
#include "kernel/style/calc_parse.h"

namespace kernel::arena {
namespace {

using style::StyleLength;

StyleLength percent_px(float percent, float px) {
  StyleLength l = StyleLength::make(style::LengthTag::PercentPx, percent);
  l.value2 = px;
  return l;
}

StyleLength calc_length(std::string_view text) {
  style::CalcParsed p = style::parse_calc_length(text, true);
  EXPECT_TRUE(p.ok) << text;
  return style::make_style_length(p.node);
}

CalcKey linear_key(float percentage, float length, float offset, bool clamp_base = false) {
  CalcKey k;
  k.percentage = percentage;
  k.length = length;
  k.offset = offset;
  k.clamp_base = clamp_base ? 1 : 0;
  return k;
}

TEST(CompactLengths, WordsTellTheirForms) {
  EXPECT_EQ(CompactLength::length(2).tag(), 1);
  EXPECT_TRUE(CompactLength::percent(0.5f).is_percent());
  EXPECT_FLOAT_EQ(CompactLength::percent(0.5f).value(), 0.5f);
  EXPECT_TRUE(CompactLength().is_auto());
  for (auto tag : {CompactLength::MinContent, CompactLength::MaxContent, CompactLength::Fr,
                   CompactLength::FitContentLength, CompactLength::SecondKeyword})
    EXPECT_FALSE(CompactLength::tagged(tag, 1).is_calc()) << int(tag);
  CompactLength c = CompactLength::calc(8 * 7);
  EXPECT_TRUE(c.is_calc());
  EXPECT_EQ(c.word() & 7, 4u);
  EXPECT_EQ(c.handle(), 56u);
}

TEST(CalcHandles, ConversionsByResolvedKind) {
  LengthContext cx;
  LoweringScope scope;
  EXPECT_EQ(compact_length(StyleLength::px(-5), cx), CompactLength::length(-5));
  EXPECT_EQ(compact_length_non_negative(StyleLength::px(-5), cx), CompactLength::length(0));
  EXPECT_EQ(compact_length(StyleLength(), cx), CompactLength::automatic());
  EXPECT_EQ(compact_padding_length(StyleLength(), cx, 3), CompactLength::length(3));
  EXPECT_EQ(compact_padding_length(StyleLength::px(-2), cx, 3), CompactLength::length(3));
  EXPECT_EQ(compact_padding_length(StyleLength::percent(10), cx, 0), CompactLength::percent(0.1f));
  EXPECT_EQ(compact_length_non_negative(StyleLength::sizing(1), cx), CompactLength::automatic());

  CompactLength padded = compact_padding_length(StyleLength::percent(10), cx, 4);
  ASSERT_TRUE(padded.is_calc());
  EXPECT_FLOAT_EQ(resolve_calc_handle(padded.handle(), 200), 24);
  EXPECT_TRUE(calc_handle_uses_percentage(padded.handle()));

  CompactLength sum = compact_length(percent_px(50, 2), cx);
  ASSERT_TRUE(sum.is_calc());
  EXPECT_FLOAT_EQ(resolve_calc_handle(sum.handle(), 100), 52);

  // A keyword never reaches the plain conversion.
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault(
      [&] { (void)compact_length(StyleLength::sizing(0), cx); }, message));
  EXPECT_EQ(message.find("resolved above") != std::string::npos, true);
  LayoutStyle style;
  scope.close(style);
}

TEST(CalcHandles, EqualKeysShareOneHandleWhileItLives) {
  std::uint64_t first, again;
  {
    LayoutStyle a, b;
    {
      LoweringScope scope;
      first = register_calc_handle(linear_key(30, 1, 0), nullptr);
      scope.close(a);
    }
    {
      LoweringScope scope;
      again = register_calc_handle(linear_key(30, 1, 0), nullptr);
      scope.close(b);
    }
    EXPECT_EQ(first, again);
    EXPECT_EQ(first % 8, 0u);
    EXPECT_FLOAT_EQ(resolve_calc_handle(first, 10), 4);
    ASSERT_TRUE(a.extras);
    EXPECT_EQ(a.extras->pinned.size(), 1u);
  }
  // Every style that pinned it is gone: the handle is dead for ever.
  EXPECT_EQ(resolve_calc_handle(first, 10), 0);
  EXPECT_FALSE(calc_handle_uses_percentage(first));
  LayoutStyle c;
  LoweringScope scope;
  std::uint64_t later = register_calc_handle(linear_key(30, 1, 0), nullptr);
  EXPECT_GT(later, first);
  scope.close(c);
}

TEST(CalcHandles, ExpressionsAreEvaluatedWithTheBasis) {
  LengthContext cx;
  LayoutStyle style;
  LoweringScope scope;
  StyleLength smaller = calc_length("min(50%, 30px)");
  ASSERT_EQ(smaller.tag, style::LengthTag::Calc);
  CompactLength w = compact_length_non_negative(smaller, cx);
  ASSERT_TRUE(w.is_calc());
  EXPECT_FLOAT_EQ(resolve_calc_handle(w.handle(), 40), 20);
  EXPECT_FLOAT_EQ(resolve_calc_handle(w.handle(), 100), 30);
  EXPECT_TRUE(calc_handle_uses_percentage(w.handle()));
  // The same expression twice is one registration.
  EXPECT_EQ(compact_length_non_negative(smaller, cx), w);
  scope.close(style);
  EXPECT_EQ(style.extras->pinned.size(), 2u);
}

TEST(CalcHandles, ClampsLimitsAndSigns) {
  LayoutStyle style;
  LoweringScope scope;
  std::uint64_t clamped = register_calc_handle(linear_key(-50, 0, 10, true), nullptr);
  EXPECT_FLOAT_EQ(resolve_calc_handle(clamped, 100), 10);
  std::uint64_t huge = register_calc_handle(linear_key(0, 1e30f, 0), nullptr);
  EXPECT_EQ(resolve_calc_handle(huge, 0), 33554432.0f);
  std::uint64_t negative_zero = register_calc_handle(linear_key(0, -0.0f, 0), nullptr);
  float z = resolve_calc_handle(negative_zero, 0);
  EXPECT_EQ(z, 0.0f);
  EXPECT_FALSE(std::signbit(z));
  std::uint64_t nan = register_calc_handle(linear_key(100, 0, 0), nullptr);
  EXPECT_EQ(resolve_calc_handle(nan, NAN), 0);
  EXPECT_EQ(resolve_calc_handle(8 * 999999999ULL, 5), 0);  // never registered
  scope.close(style);
}

TEST(CalcHandles, SidesAndBasisFreePairs) {
  LengthContext cx;
  LayoutStyle style;
  LoweringScope scope;
  CompactLength sides[4] = {CompactLength::length(5), CompactLength::percent(0.1f),
                            CompactLength::automatic(), compact_length(percent_px(50, 2), cx)};
  auto out = classify_rect_sides(sides);
  EXPECT_EQ(out[0], (SideClass{SideClass::Auto, std::nullopt}));
  EXPECT_EQ(out[1], (SideClass{SideClass::NeedsBasis, std::nullopt}));
  EXPECT_EQ(out[2], (SideClass{SideClass::NeedsBasis, 2.0f}));
  EXPECT_EQ(out[3], (SideClass{SideClass::Definite, 5.0f}));

  auto [free1, sum1] = pair_is_basis_free(CompactLength::length(3), CompactLength::length(4));
  EXPECT_TRUE(free1);
  EXPECT_FLOAT_EQ(sum1, 7);
  EXPECT_FALSE(pair_is_basis_free(CompactLength::length(3), CompactLength::percent(0.5f)).first);
  EXPECT_FALSE(pair_is_basis_free(CompactLength::length(3), sides[3]).first);
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault(
      [&] { (void)pair_is_basis_free(CompactLength::automatic(), CompactLength::length(1)); },
      message));
  scope.close(style);
}

TEST(CalcHandles, ScopesPinWhatTheyRegistered) {
  LayoutStyle empty;
  {
    LoweringScope scope;
    scope.close(empty);
  }
  EXPECT_FALSE(empty.extras);  // nothing registered: no extras

  LayoutStyle outer_style, inner_style;
  std::size_t depth = lowering_scope_depth();
  {
    LoweringScope outer;
    register_calc_handle(linear_key(1, 0, 0), nullptr);
    {
      LoweringScope inner;
      register_calc_handle(linear_key(2, 0, 0), nullptr);
      inner.close(inner_style);
    }
    register_calc_handle(linear_key(3, 0, 0), nullptr);
    outer.close(outer_style);
  }
  EXPECT_EQ(lowering_scope_depth(), depth);
  EXPECT_EQ(lowering_scope_pending(), 0u);
  EXPECT_EQ(inner_style.extras->pinned.size(), 1u);
  EXPECT_EQ(outer_style.extras->pinned.size(), 2u);

  // A copy of the style shares the extras; a write gives it its own copy
  // holding the same registrations.
  LayoutStyle copy = outer_style;
  EXPECT_EQ(copy.extras.get(), outer_style.extras.get());
  copy.extras_make_mut().no_baseline = 1;
  EXPECT_NE(copy.extras.get(), outer_style.extras.get());
  EXPECT_EQ(copy.extras->pinned[0].get(), outer_style.extras->pinned[0].get());
}

TEST(CalcHandles, RegisteringOutsideAScopeIsAnInternalFault) {
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault(
      [] { (void)register_calc_handle(linear_key(7, 0, 0), nullptr); }, message));
  EXPECT_NE(message.find("calculation lowering scope"), std::string::npos);
  EXPECT_EQ(lowering_scope_pending(), 0u);
}

TEST(CalcHandles, TheCurrentContextIsRestoredAfterABuild) {
  LengthContext a;
  a.env.font_size = 20;
  {
    CurrentLengthContext install(a);
    EXPECT_EQ(current_length_context().env.font_size, 20);
    {
      LengthContext b;
      b.env.font_size = 30;
      CurrentLengthContext nested(b);
      EXPECT_EQ(current_length_context().env.font_size, 30);
    }
    EXPECT_EQ(current_length_context().env.font_size, 20);
  }
  EXPECT_EQ(current_length_context().env.font_size, 16);
}

}  // namespace
}  // namespace kernel::arena
