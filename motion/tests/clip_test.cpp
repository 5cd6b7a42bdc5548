#include "motion/clip.h"

#include <gtest/gtest.h>

#include <string>

namespace motion {
namespace {

ClipValue parse(std::string_view t) {
  auto v = parse_clip_value(t);
  EXPECT_TRUE(v) << t;
  return v.value_or(ClipValue{});
}

TEST(ClipText, NoneAndPaths) {
  EXPECT_EQ(parse("none").kind, ClipKind::None);
  EXPECT_EQ(parse("NONE").kind, ClipKind::None);
  EXPECT_FALSE(parse_clip_value(""));
  EXPECT_EQ(parse("path(\"M0 0 L1 1\")").kind, ClipKind::Path);
  EXPECT_EQ(parse("path('M0 0 L1 1')").fill_rule, 0);
  EXPECT_EQ(parse("path(evenodd, 'M0 0 L1 1')").fill_rule, 1);
  EXPECT_EQ(parse("path('M0,0 L1,1')").path.size(), 2u);
  for (const char* bad : {"path(evenodd)", "path(M0 0 L1 1)", "path('M0 ' 0')", "path ('M0 0')", "path('L1 1')",
                          "path(wild, 'M0 0')"})
    EXPECT_FALSE(parse_clip_value(bad)) << bad;
  std::string many = "path('M0 0";
  for (int i = 0; i < 2048; ++i) many += " L1 1";
  const auto big = parse(many + "')");
  EXPECT_EQ(check_clip_value(big), ClipError::TooManyPathCommands);
}

TEST(ClipText, Shapes) {
  auto inset = parse("inset(10px)");
  EXPECT_EQ(inset.insets[3], (ClipLength{10, 0}));
  EXPECT_EQ(inset.radii_x[0], ClipLength{});
  inset = parse("inset(10px round 5px)");
  EXPECT_EQ(inset.radii_y[2], (ClipLength{5, 0}));
  inset = parse("inset(10px round 5px / 2px)");
  EXPECT_EQ(inset.radii_x[1], (ClipLength{5, 0}));
  EXPECT_EQ(inset.radii_y[1], (ClipLength{2, 0}));
  EXPECT_FALSE(parse_clip_value("inset(10pxround 5px)"));
  EXPECT_FALSE(parse_clip_value("inset(0 round -1px)"));
  EXPECT_TRUE(parse_clip_value("inset(-5px)"));
  inset = parse("inset(1px 2px 3px)");
  EXPECT_EQ(inset.insets[1], (ClipLength{2, 0}));
  EXPECT_EQ(inset.insets[3], (ClipLength{2, 0}));

  auto c = parse("circle()");
  EXPECT_EQ(c.rx.tag, 1u);
  EXPECT_EQ(c.cx, (ClipLength{0, 50}));
  c = parse("circle(10px at left top)");
  EXPECT_EQ(c.cx, ClipLength{});
  EXPECT_EQ(c.cy, ClipLength{});
  EXPECT_FALSE(parse_clip_value("circle(at top 10px)"));
  EXPECT_FALSE(parse_clip_value("circle(10px 20px)"));
  EXPECT_FALSE(parse_clip_value("ellipse(10px)"));
  EXPECT_TRUE(parse_clip_value("ellipse(10px 20px at 30% 40%)"));
  EXPECT_FALSE(parse_clip_value("circle(5)"));
  EXPECT_EQ(parse("circle(0)").rx, (ClipRadius{0, {}}));

  EXPECT_EQ(parse("polygon(0 0, 100% 0, 50% 100%)").points.size(), 3u);
  EXPECT_EQ(parse("polygon(evenodd, 0 0)").fill_rule, 1);
  EXPECT_FALSE(parse_clip_value("polygon()"));
  EXPECT_FALSE(parse_clip_value("polygon(0 0,)"));
  std::string many = "polygon(";
  for (int i = 0; i < 1025; ++i) many += (i ? ", " : "") + std::to_string(i) + "px 0";
  EXPECT_EQ(check_clip_value(parse(many + ")")), ClipError::TooManyPolygonPoints);
}

TEST(ClipInterpolation, Rules) {
  const auto a = parse("circle(10px)"), b = parse("circle(20px)"), side = parse("circle()");
  EXPECT_FALSE(clip_values_interpolable(a, side));
  ASSERT_TRUE(clip_values_interpolable(a, b));
  EXPECT_EQ(lerp_clip_value(a, b, 0.5).rx.length, (ClipLength{15, 0}));
  // The non-negative rule for radii.
  const auto i0 = parse("inset(0 round 0px)"), i1 = parse("inset(0 round 10px)");
  EXPECT_EQ(lerp_clip_value(i0, i1, -0.5).radii_x[0], ClipLength{});
  auto m0 = parse("inset(0 round 10px)"), m1 = parse("inset(0 round 10%)");
  m0.radii_x[0] = {10, 0};
  m1.radii_x[0] = {-20, 20};
  const auto mixed = lerp_clip_value(m0, m1, 0.75);
  EXPECT_EQ(mixed.radii_x[0], (ClipLength{-12.5, 15}));
  EXPECT_FALSE(clip_values_interpolable(parse("polygon(0 0, 1px 1px)"), parse("polygon(0 0)")));
  EXPECT_FALSE(clip_values_interpolable(parse("polygon(0 0)"), parse("polygon(evenodd, 0 0)")));
  const auto p = lerp_clip_value(parse("path('M0 0 L10 0')"), parse("path('M0 0 L20 0')"), 0.5);
  EXPECT_EQ(write_path_commands(p.path), "M0 0L15 0");
}

}  // namespace
}  // namespace motion
