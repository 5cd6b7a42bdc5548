#include "textflow/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace textflow {
namespace {

using LP = LengthPercentage;

TEST(ParseShapeValue, AcceptedForms) {
  auto circle = parse_shape_value("circle()");
  ASSERT_TRUE(circle);
  const auto& c = std::get<shape_value::Circle>(circle->v);
  EXPECT_EQ(c.radius.kind, ShapeRadius::ClosestSide);
  EXPECT_EQ(c.x, (LP{LP::Percent, 50}));
  EXPECT_EQ(c.y, (LP{LP::Percent, 50}));

  auto centred = parse_shape_value("circle(10px at center)");
  ASSERT_TRUE(centred);
  EXPECT_EQ(std::get<shape_value::Circle>(centred->v).radius, (ShapeRadius{ShapeRadius::Points, 10}));
  EXPECT_EQ(std::get<shape_value::Circle>(centred->v).x, (LP{LP::Percent, 50}));

  EXPECT_TRUE(parse_shape_value("ellipse(closest-side farthest-side at 0 0)"));
  EXPECT_TRUE(parse_shape_value("  CIRCLE(5PX AT -3 4%)  "));
  EXPECT_TRUE(std::holds_alternative<shape_value::None>(parse_shape_value(" none ")->v));

  auto inset1 = parse_shape_value("inset(5px)");
  ASSERT_TRUE(inset1);
  EXPECT_EQ(write_shape_css(*inset1), "inset(5px 5px 5px 5px round 0px)");
  auto inset3 = parse_shape_value("inset(1px 2px 3px)");
  ASSERT_TRUE(inset3);
  const auto& i3 = std::get<shape_value::Inset>(inset3->v);
  EXPECT_EQ(i3.top.value, 1);
  EXPECT_EQ(i3.right.value, 2);
  EXPECT_EQ(i3.bottom.value, 3);
  EXPECT_EQ(i3.left.value, 2);
  EXPECT_TRUE(parse_shape_value("inset(1px round -2px)"));

  auto poly = parse_shape_value("polygon(evenodd, 0 0, 100% 0, 0 100%)");
  ASSERT_TRUE(poly);
  EXPECT_TRUE(std::get<shape_value::Polygon>(poly->v).evenodd);
  EXPECT_EQ(std::get<shape_value::Polygon>(poly->v).points.size(), 3u);
  EXPECT_EQ(write_shape_css(*poly), "polygon(evenodd, 0px 0px, 100% 0px, 0px 100%)");
  EXPECT_TRUE(parse_shape_value("polygon(1 2)"));
}

TEST(ParseShapeValue, RejectedForms) {
  const char* bad[] = {
      "circle(-1px)",          "circle(10px at left top)", "circle(1px 2px)",
      "ellipse(3px)",          "ellipse(1px 2px 3px)",     "inset()",
      "inset(round 3px)",      "inset(1px round)",         "inset(1px 2px 3px 4px 5px)",
      "polygon(0 0, evenodd)", "polygon(0 0 0)",           "polygon(0 0, )",
      "circle((1px))",         "circle (1px)",             "square(1px)",
      "circle(",               "circle(1e40px)",           "circle(1qpx)",
      "polygon()",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_shape_value(text)) << text;

  std::string many = "polygon(";
  for (int i = 0; i < 65; ++i) many += (i ? ", " : "") + std::to_string(i) + " 0";
  EXPECT_FALSE(parse_shape_value(many + ")"));
  std::string sixty_four = "polygon(";
  for (int i = 0; i < 64; ++i) sixty_four += (i ? ", " : "") + std::to_string(i) + " 0";
  EXPECT_TRUE(parse_shape_value(sixty_four + ")"));
}

TEST(BlockedSpan, Circle) {
  const ExclusionShape c{shape::Circle{50, 50, 10}};
  EXPECT_EQ(blocked_span(c, 40, 60), (Span{40, 60}));
  auto s = blocked_span(c, 59, 70);
  ASSERT_TRUE(s);
  const double half = 10 * std::sqrt(0.19);
  EXPECT_FLOAT_EQ(s->left, static_cast<float>(50 - half));
  EXPECT_FLOAT_EQ(s->right, static_cast<float>(50 + half));
  EXPECT_FALSE(blocked_span(c, 60, 70));   // only touches
  EXPECT_FALSE(blocked_span(c, 50, 50));   // empty band
  EXPECT_FALSE(blocked_span(c, NAN, 70));
  EXPECT_FALSE(blocked_span(ExclusionShape{shape::Circle{50, 50, 0}}, 40, 60));  // invalid
}

TEST(BlockedSpan, RoundRectUsesHalfItsHeightAtMost) {
  const ExclusionShape r{shape::RoundRect{0, 0, 100, 20, 50}};  // radius -> 10
  const auto mid = blocked_span(r, 9, 11);
  ASSERT_TRUE(mid);
  EXPECT_EQ(*mid, (Span{0, 100}));
  const auto top = blocked_span(r, 0, 1);  // d = 9 inside the corner zone
  ASSERT_TRUE(top);
  const double inset = 10 - std::sqrt(100 - 81);
  EXPECT_FLOAT_EQ(top->left, static_cast<float>(inset));
  EXPECT_FLOAT_EQ(top->right, static_cast<float>(100 - inset));
  EXPECT_FALSE(blocked_span(r, 20, 30));
}

TEST(BlockedSpan, PolygonSlabs) {
  // A C opening to the right: outer 0..100, the gap between y 30 and 70 from x 30.
  const std::vector<Point> c_shape = {{0, 0},   {100, 0},  {100, 30}, {30, 30},
                                      {30, 70}, {100, 70}, {100, 100}, {0, 100}};
  std::vector<std::pair<double, double>> found;
  polygon_slab_spans(c_shape, false, 10, 90,
                     [&](double l, double r) { found.emplace_back(l, r); });
  // Slabs 10..30, 30..70, 70..90.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], (std::pair<double, double>{0, 100}));
  EXPECT_EQ(found[1], (std::pair<double, double>{0, 30}));
  EXPECT_EQ(found[2], (std::pair<double, double>{0, 100}));
  EXPECT_EQ(blocked_span(make_polygon(FillRule::NonZero, c_shape), 10, 90), (Span{0, 100}));

  // A bow tie lying on its side (triangles left and right meeting at 50, 50):
  // the crossing adds the critical value 50, and each slab reports both halves.
  const std::vector<Point> bow = {{0, 0}, {100, 100}, {100, 0}, {0, 100}};
  for (bool evenodd : {false, true}) {
    found.clear();
    polygon_slab_spans(bow, evenodd, 0, 100, [&](double l, double r) { found.emplace_back(l, r); });
    const std::vector<std::pair<double, double>> want = {{0, 50}, {50, 100}, {0, 50}, {50, 100}};
    EXPECT_EQ(found, want) << evenodd;
  }
  // Fewer than three points, and too many, block nothing.
  EXPECT_FALSE(blocked_span(make_polygon(FillRule::NonZero, {{0, 0}, {1, 1}}), 0, 1));
  std::vector<Point> huge(kMaxShapePolygonPoints + 1, Point{0, 0});
  huge[1] = {10, 0};
  huge[2] = {10, 10};
  EXPECT_FALSE(blocked_span(make_polygon(FillRule::NonZero, huge), 0, 5));
}

TEST(BlockedSpan, SpansRows) {
  const auto s = make_spans(100, 0, 10, {{0, 5}, {2, 3}});
  EXPECT_EQ(blocked_span(s, 5, 15), (Span{100, 105}));
  EXPECT_EQ(blocked_span(s, 12, 15), (Span{102, 103}));
  EXPECT_FALSE(blocked_span(s, 25, 35));
  EXPECT_EQ(shape_bounds(s), (Rect{100, 0, 105, 20}));
}

TEST(ShapeBounds, KindsAndInvalid) {
  EXPECT_EQ(shape_bounds(ExclusionShape{shape::Circle{0, 0, 2}}), (Rect{-2, -2, 2, 2}));
  EXPECT_EQ(shape_bounds(ExclusionShape{shape::Ellipse{0, 0, 3, 1}}), (Rect{-3, -1, 3, 1}));
  EXPECT_EQ(shape_bounds(ExclusionShape{shape::RoundRect{1, 2, 3, 4, 0}}), (Rect{1, 2, 4, 6}));
  EXPECT_EQ(shape_bounds(make_polygon(FillRule::NonZero, {{0, 0}, {5, 1}, {2, 7}})), (Rect{0, 0, 5, 7}));
  EXPECT_EQ(shape_bounds(ExclusionShape{shape::RoundRect{1, 2, -3, 4, 0}}), Rect{});
  EXPECT_EQ(shape_bounds(make_polygon(FillRule::NonZero, {{0, 0}, {5, 0}, {9, 0}})), Rect{});  // flat
}

TEST(ShapeJson, NumbersAndKinds) {
  std::string out;
  write_shape_json(ExclusionShape{shape::Circle{1.5f, 2, 0.1f}}, out);
  EXPECT_EQ(out, R"({"kind":"Circle","cx":1.5,"cy":2,"r":0.10000000149011612})");
  out.clear();
  write_shape_json(make_polygon(FillRule::EvenOdd, {{-1, 2}, {NAN, 3}}), out);
  EXPECT_EQ(out, R"({"kind":"Polygon","fill_rule":"evenodd","points":[[-1,2],[null,3]]})");
  out.clear();
  write_shape_json(make_spans(0, 0, 1, {}), out);
  EXPECT_EQ(out, R"({"kind":"Spans","x":0,"y":0,"row_height":1,"rows":[]})");
}

TEST(TranslateShape, MovesCoordinatesAndSharesRows) {
  const auto s = make_spans(1, 2, 3, {{0, 1}});
  const auto t = translate_shape(s, 10, 20);
  const auto& ts = std::get<shape::Spans>(t.v);
  EXPECT_EQ(ts.x, 11);
  EXPECT_EQ(ts.y, 22);
  EXPECT_EQ(ts.rows.get(), std::get<shape::Spans>(s.v).rows.get());
  const auto c = std::get<shape::Circle>(translate_shape(ExclusionShape{shape::Circle{0, 0, 5}}, 3.4e38f, 0).v);
  EXPECT_EQ(c.cx, 3.4e38f);
  const auto big = std::get<shape::Circle>(translate_shape(ExclusionShape{shape::Circle{3.4e38f, 0, 5}}, 3.4e38f, 0).v);
  EXPECT_TRUE(std::isfinite(big.cx));  // clamped, never infinite
}

}  // namespace
}  // namespace textflow

namespace textflow {
namespace {

TEST(ExclusionShapeType, SharedListsCompareByContent) {
  EXPECT_EQ(make_polygon(FillRule::EvenOdd, {{0, 0}, {1, 0}, {0, 1}}), make_polygon(FillRule::EvenOdd, {{0, 0}, {1, 0}, {0, 1}}));
  EXPECT_NE(make_polygon(FillRule::EvenOdd, {{0, 0}}), make_polygon(FillRule::NonZero, {{0, 0}}));
  EXPECT_EQ(make_spans(0, 0, 1, {}), (ExclusionShape{shape::Spans{0, 0, 1, nullptr}}));
}

}  // namespace
}  // namespace textflow
