#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/fault.h"
#include "kernel/chrome/clip.h"

namespace kernel::chrome {
namespace {

using motion::ClipKind;
using motion::ClipLength;
using motion::ClipValue;

ClipSource shape(ClipValue v) {
  ClipSource s;
  s.shape = std::move(v);
  return s;
}
motion::PathCommand cmd(char letter, std::initializer_list<double> args) {
  motion::PathCommand c;
  c.letter = letter;
  std::size_t i = 0;
  for (double a : args) c.args[i++] = a;
  return c;
}

TEST(Clip, BasicShapeText) {
  ClipValue circle;
  circle.kind = ClipKind::Circle;
  circle.rx.length = {0, 50};
  circle.cx = {0, 50};
  circle.cy = {0, 50};
  EXPECT_EQ(clip_css_text(shape(circle)), "circle(50% at 50% 50%)");
  circle.rx.length = {10, 5};
  EXPECT_EQ(clip_css_text(shape(circle)), "circle(calc(10px + 5%) at 50% 50%)");
  circle.rx = {1, {}};
  EXPECT_EQ(clip_css_text(shape(circle)), "circle(closest-side at 50% 50%)");

  ClipValue inset;
  inset.kind = ClipKind::Inset;
  inset.insets = {ClipLength{10, 0}, {10, 0}, {10, 0}, {10, 0}};
  EXPECT_EQ(clip_css_text(shape(inset)), "inset(10px 10px 10px 10px)");
  inset.radii_x.fill({4, 0});
  inset.radii_y.fill({4, 0});
  EXPECT_EQ(clip_css_text(shape(inset)),
            "inset(10px 10px 10px 10px round 4px 4px 4px 4px / 4px 4px 4px 4px)");

  ClipValue polygon;
  polygon.kind = ClipKind::Polygon;
  polygon.fill_rule = 1;
  polygon.points = {{ClipLength{0, 0}, ClipLength{0, 0}}, {ClipLength{0, 100}, ClipLength{1.5, 0}}};
  EXPECT_EQ(clip_css_text(shape(polygon)), "polygon(evenodd, 0px 0px, 100% 1.5px)");

  ClipValue ellipse;
  ellipse.kind = ClipKind::Ellipse;
  ellipse.rx = {2, {}};
  ellipse.ry.length = {3, 0};
  EXPECT_EQ(clip_css_text(shape(ellipse)), "ellipse(farthest-side 3px at 0px 0px)");
  EXPECT_EQ(clip_css_text(shape(ClipValue{})), "none");

  ClipValue path;
  path.kind = ClipKind::Path;
  path.path = {cmd('M', {0, 0}), cmd('A', {5, 5, 0, 1, 0, 10, 0})};
  EXPECT_EQ(clip_css_text(shape(path)), "path('M0 0A5 5 0 1 0 10 0')");
}

TEST(Clip, ReferencesAndPaths) {
  ClipSource ref;
  ref.id = "mask";
  EXPECT_EQ(clip_css_text(ref), "url(#mask)");
  ClipSource parsed;
  parsed.parsed = {cmd('M', {0, 0}), cmd('L', {10, 0}), cmd('Z', {})};
  EXPECT_EQ(clip_css_text(parsed), "path(\"M0 0L10 0Z\")");
  parsed.evenodd = true;
  EXPECT_EQ(clip_css_text(parsed), "path(evenodd, \"M0 0L10 0Z\")");
  ClipSource list;
  list.commands = {{'M', {0, 0}}, {'L', {10, 0.5f}}, {'Z', {}}};
  EXPECT_EQ(clip_css_text(list), "path(\"M 0 0 L 10 0.5 Z\")");
  EXPECT_EQ(clip_css_text(ClipSource{}), "none");
}

TEST(Clip, CanonicalRecords) {
  ClipValue path;
  path.kind = ClipKind::Path;
  path.fill_rule = 1;
  path.path = {cmd('M', {0, 0}), cmd('L', {10, 0}), cmd('H', {20}), cmd('Z', {})};
  auto c = canonical_clip(path);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->fill_rule, 1);
  ASSERT_GE(c->segments.size(), 4u);
  EXPECT_EQ(c->segments[0].tag, 'M');
  EXPECT_EQ(c->segments[1], (ClipSegment{'L', {10, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(c->segments[2], (ClipSegment{'L', {20, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(c->segments.back().tag, 'Z');
  ASSERT_TRUE(c->commands);
  EXPECT_EQ(c->commands->size(), 4u);

  path.path[0].letter = 'L';
  EXPECT_FALSE(canonical_clip(path));
  path.path.clear();
  EXPECT_FALSE(canonical_clip(path));

  ClipValue polygon;
  polygon.kind = ClipKind::Polygon;
  EXPECT_FALSE(canonical_clip(polygon));
  polygon.points = {{ClipLength{std::nan(""), 0}, ClipLength{0, 0}}};
  EXPECT_FALSE(canonical_clip(polygon));
  polygon.points[0][0].px = 1;
  ASSERT_TRUE(canonical_clip(polygon));
  EXPECT_TRUE(canonical_clip(polygon)->shape);

  ClipValue circle;
  circle.kind = ClipKind::Circle;
  circle.fill_rule = 1;
  auto cc = canonical_clip(circle);
  ASSERT_TRUE(cc);
  EXPECT_EQ(cc->fill_rule, 0);
  circle.cx.px = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(canonical_clip(circle));
  auto empty = canonical_clip(ClipValue{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->segments.empty());
  EXPECT_FALSE(empty->shape);
}

TEST(Clip, PathForms) {
  Path p = clip_path_commands({{'M', {1, 2}}, {'C', {1, 2, 3, 4, 5, 6}}, {'Z', {}}});
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].p3, (PathPoint{5, 6}));
  EXPECT_EQ(p[2].kind, PathCommand::Close);
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault([] { (void)clip_path_commands({{'Q', {}}}); }, message));
  EXPECT_NE(message.find(kCanonicalClipPath), std::string::npos);

  Path line = polyline_commands({{0, 0}, {1, 1}, {2, 0}}, true);
  ASSERT_EQ(line.size(), 4u);
  EXPECT_EQ(line[0].kind, PathCommand::MoveTo);
  EXPECT_EQ(line[2].kind, PathCommand::LineTo);
  EXPECT_EQ(line[3].kind, PathCommand::Close);
  EXPECT_TRUE(polyline_commands({}, false).empty());

  auto circle = ellipse_commands(1, false, 0, 0, 10, 99);
  ASSERT_TRUE(circle);
  ASSERT_EQ(circle->size(), 6u);
  EXPECT_EQ((*circle)[0].p1, (PathPoint{10, 0}));
  EXPECT_EQ((*circle)[1].p3, (PathPoint{0, 10}));
  EXPECT_FLOAT_EQ((*circle)[1].p1.y, 10 * 0.5522848f);
  EXPECT_FALSE(ellipse_commands(1, false, 0, 0, 0, 5));
  EXPECT_FALSE(ellipse_commands(2, false, 0, 0, 5, 5));
  auto second = ellipse_commands(2, true, 0, 0, 5, 7);
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)[0].p1, (PathPoint{7, 0}));
  EXPECT_FALSE(ellipse_commands(1, true, 0, 0, std::nanf(""), 5));
}

}  // namespace
}  // namespace kernel::chrome
