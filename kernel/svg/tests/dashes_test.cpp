#include "kernel/svg/dashes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kernel::svg {
namespace {

TEST(SvgDashes, EffectiveArrays) {
  EXPECT_EQ(effective_dashes({5, 10, 15}, 1, 100), (std::vector<float>{5, 10, 15, 5, 10, 15}));
  EXPECT_TRUE(effective_dashes({0, 0}, 1, 100).empty());
  EXPECT_TRUE(effective_dashes({-1, 1}, 1, 100).empty());
  EXPECT_EQ(effective_dashes({1, 3}, 2, 100), (std::vector<float>{2, 6}));
  EXPECT_TRUE(effective_dashes({1, 3}, 0, 0).empty());  // every scaled value and the length are 0
  EXPECT_EQ(effective_dashes({1, 3}, 0, 5), (std::vector<float>{0, 0}));

  EXPECT_EQ(dash_scale(50.0, 100), 2.f);  // pathLength 50 on a path of length 100
  for (double bad : {0.0, -3.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                     std::nan("")})
    EXPECT_EQ(dash_scale(bad, 100), 1.f) << bad;
  EXPECT_EQ(dash_scale(std::nullopt, 100), 1.f);
}

TEST(SvgDashes, ChargesTheBudget) {
  SvgBudget b;
  EXPECT_TRUE(charge_dashes(b, {1, 1}, true, 100, 3));
  EXPECT_EQ(b.element_units, 2u);
  EXPECT_EQ(b.dashes, 50 + 3);
  // A solid or unstroked shape charges only the array's length.
  SvgBudget solid;
  EXPECT_TRUE(charge_dashes(solid, {1, 1}, false, 1e12, 1));
  EXPECT_EQ(solid.dashes, 0);
  // Tiny dashes along a long path pass the dash limit.
  SvgBudget many;
  EXPECT_FALSE(charge_dashes(many, {0.001f, 0.001f}, true, 1000, 1));
  EXPECT_EQ(many.error, SvgBudgetError::TooManyDashes);
  // A NaN count counts as infinitely many.
  SvgBudget nan;
  EXPECT_FALSE(charge_dashes(nan, {1, 1}, true, std::nan(""), 1));
  EXPECT_EQ(nan.error, SvgBudgetError::TooManyDashes);
}

}  // namespace
}  // namespace kernel::svg
