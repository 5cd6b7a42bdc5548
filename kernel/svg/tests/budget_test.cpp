#include "kernel/svg/budget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/svg/text_case.h"

namespace kernel::svg {
namespace {

TEST(SvgBudget, LimitsPassOnlyWhenExceededAndStick) {
  SvgBudget b;
  EXPECT_TRUE(b.charge_units(kMaxElementUnits));
  EXPECT_FALSE(b.charge_units(1));
  EXPECT_EQ(b.error, SvgBudgetError::TooManyElements);
  EXPECT_EQ(b.element_units, kMaxElementUnits + 1);
  // Every later charge is refused and charges nothing, whatever it is.
  EXPECT_FALSE(b.charge_dashes(1));
  EXPECT_FALSE(charge_offscreen_surface(b, {}, 1, 1, 4));
  EXPECT_EQ(b.dashes, 0);
  EXPECT_EQ(b.surface_bytes, 0);
  EXPECT_EQ(b.error, SvgBudgetError::TooManyElements);

  SvgBudget saturating;
  saturating.element_units = UINT64_MAX - 1;
  EXPECT_FALSE(saturating.charge_units(5));
  EXPECT_EQ(saturating.element_units, UINT64_MAX);

  SvgBudget dashes, steps;
  EXPECT_TRUE(dashes.charge_dashes(100000));
  EXPECT_FALSE(dashes.charge_dashes(0.5));
  EXPECT_EQ(dashes.error, SvgBudgetError::TooManyDashes);
  EXPECT_FALSE(steps.charge_pixel_steps(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(steps.error, SvgBudgetError::TooManyPixelSteps);
}

TEST(SvgBudget, SurfacesAreChargedAtDeviceScaleThree) {
  SvgBudget b;
  // 10 × 20 units at scale 3: 30 × 60 pixels, 4 bytes each.
  EXPECT_TRUE(charge_offscreen_surface(b, {}, 10, 20, 4));
  EXPECT_EQ(b.surface_bytes, 30 * 60 * 4);
  // A rotation by 45° needs the larger of the two estimates; negative sizes
  // count as 0 (one pixel each way).
  SvgBudget r;
  const float h = static_cast<float>(std::sqrt(0.5));
  EXPECT_TRUE(charge_offscreen_surface(r, {h, h, -h, h, 0, 0}, 10, 10, 1));
  EXPECT_EQ(r.surface_bytes, 43.0 * 43.0);
  SvgBudget z;
  EXPECT_TRUE(charge_offscreen_surface(z, {}, -5, -5, 4));
  EXPECT_EQ(z.surface_bytes, 4);
  // One surface is capped at 2^24 pixels; 40 of the largest pass 2.5 GiB.
  SvgBudget big;
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(charge_offscreen_surface(big, {}, 1e6f, 1e6f, 4)) << i;
  EXPECT_FALSE(charge_offscreen_surface(big, {}, 1e6f, 1e6f, 4));
  EXPECT_EQ(big.error, SvgBudgetError::SurfacesTooLarge);
}

TEST(SvgBudget, DisplayTextsNameTheLimits) {
  EXPECT_EQ(describe_budget_error(SvgBudgetError::TooManyElements),
            "the SVG expands past 125000 elements, fewer with long paths or text (its `use`, marker, mask and pattern "
            "copies counted)");
  EXPECT_EQ(describe_budget_error(SvgBudgetError::TooManyDashes), "the SVG strokes more than 100000 dashes");
  EXPECT_EQ(describe_budget_error(SvgBudgetError::SurfacesTooLarge),
            "the SVG's filters, masks and patterns need more than 2.5 GiB of offscreen surfaces at a device scale of 3");
  EXPECT_EQ(describe_budget_error(SvgBudgetError::TooManyPixelSteps),
            "the SVG's filters need more than 1000000000 pixel steps at a device scale of 3");
}

TEST(SvgGeometry, PaintBoundsAreWholeUnitsWithAMargin) {
  EXPECT_EQ(paint_bounds(Rect{0.5f, 1.5f, 10, 2}, 3, false), (Rect{-1, 0, 13, 5}));
  EXPECT_EQ(paint_bounds(Rect{0.5f, 1.5f, 10, 2}, 3, true), (Rect{-4, -3, 19, 11}));
  EXPECT_EQ(paint_bounds(std::nullopt, 3, false), (Rect{-1, -1, 2, 2}));
}

TEST(SvgGeometry, InvertsAffineMatrices) {
  EXPECT_EQ(invert_affine({}), Transform2D{});
  const auto inv = invert_affine({2, 0, 0, 4, 6, 8});
  ASSERT_TRUE(inv.has_value());
  EXPECT_EQ(*inv, (Transform2D{0.5f, 0, 0, 0.25f, -3, -2}));
  EXPECT_FALSE(invert_affine({1e-7f, 0, 0, 1e-6f, 0, 0}).has_value());  // determinant 1e-13
  EXPECT_FALSE(invert_affine({std::numeric_limits<float>::infinity(), 0, 0, 1, 0, 0}).has_value());
  EXPECT_FALSE(invert_affine({1e-6f, 0, 0, 1e-6f, 3e38f, 0}).has_value());  // the translation overflows
}

TEST(TextCase, ConvertsWithinTheByteLimit) {
  EXPECT_EQ(bounded_uppercase("\xC3\x9F", 2), "SS");  // ß
  EXPECT_FALSE(bounded_uppercase("\xC3\x9F", 1).has_value());
  EXPECT_FALSE(bounded_lowercase("ABC", 2).has_value());
  EXPECT_EQ(bounded_lowercase("ABC", 3), "abc");
  EXPECT_EQ(bounded_lowercase("", 0), "");
  EXPECT_EQ(bounded_uppercase("\xCE\x90", 100), "\xCE\x99\xCC\x88\xCC\x81");  // ΐ becomes three characters
  EXPECT_EQ(bounded_lowercase("\xC4\xB0", 100), "i\xCC\x87");                  // İ
  EXPECT_EQ(bounded_lowercase("Hello", static_cast<std::size_t>(-1)), "hello");
}

}  // namespace
}  // namespace kernel::svg
