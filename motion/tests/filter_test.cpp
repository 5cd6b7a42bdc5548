#include "motion/filter.h"

#include <gtest/gtest.h>

namespace motion {
namespace {

FilterItem item(FilterKind k, double amount) {
  FilterItem f;
  f.kind = k;
  f.amount = amount;
  return f;
}

TEST(FilterLists, IdentitiesAndClamps) {
  auto r = lerp_filter_lists({item(FilterKind::Blur, 2)}, {}, 0.5);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].amount, 1);
  r = lerp_filter_lists({}, {item(FilterKind::Opacity, 0)}, 0.25);
  EXPECT_EQ(r[0].amount, 0.75);
  EXPECT_EQ(r[0].kind, FilterKind::Opacity);
  EXPECT_EQ(lerp_filter_lists({item(FilterKind::Brightness, 0.5)}, {item(FilterKind::Brightness, 2)}, -1)[0].amount, 0);
  EXPECT_EQ(lerp_filter_lists({item(FilterKind::Opacity, 0.2)}, {item(FilterKind::Opacity, 0.8)}, 2)[0].amount, 1);
  EXPECT_EQ(lerp_filter_lists({item(FilterKind::HueRotate, 0)}, {item(FilterKind::HueRotate, 720)}, 0.5)[0].amount, 360);
  r = lerp_filter_lists({item(FilterKind::Blur, 1), item(FilterKind::Sepia, 1), item(FilterKind::Invert, 1)},
                        {item(FilterKind::Blur, 3)}, 0.5);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].amount, 0.5);
  EXPECT_EQ(r[2].amount, 0.5);
}

TEST(FilterLists, DropShadowFadesAndMixesColours) {
  FilterItem s = item(FilterKind::DropShadow, -4);
  s.y = -6;
  s.blur = 8;
  s.light = {1, 0, 0, 1, false};
  s.dark = {0.5, 0.1, 0.1, 1, true};
  auto r = lerp_filter_lists({s}, {}, 0.5);
  EXPECT_EQ(r[0].amount, -2);
  EXPECT_EQ(r[0].y, -3);
  EXPECT_EQ(r[0].blur, 4);
  EXPECT_DOUBLE_EQ(r[0].light.alpha, 0.5);
  EXPECT_DOUBLE_EQ(r[0].light.c0, 0.5);
  EXPECT_TRUE(r[0].dark.oklab);  // transparent sRGB mixed with Oklab moves into Oklab
  r = lerp_filter_lists({s}, {}, 2);  // overshoot: blur would be -8
  EXPECT_EQ(r[0].blur, 0);
  EXPECT_EQ(r[0].y, 6);
  FilterItem blue = item(FilterKind::DropShadow, 0);
  blue.light = {0, 0, 1, 1, false};
  r = lerp_filter_lists({s}, {blue}, 0.5);
  EXPECT_FALSE(r[0].light.oklab);
  EXPECT_DOUBLE_EQ(r[0].light.c0, 0.5);
  EXPECT_DOUBLE_EQ(r[0].light.c2, 0.5);
}

}  // namespace
}  // namespace motion
