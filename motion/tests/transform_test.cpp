#include "motion/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace motion {
namespace {

using K = TransformKind;

TransformList parse(std::string_view t) {
  auto r = parse_transform_list(t);
  EXPECT_TRUE(r) << t;
  return r.value_or(TransformList{});
}

TEST(TransformText, Syntax) {
  EXPECT_TRUE(parse("  NONE ").empty());
  EXPECT_FALSE(parse_transform_list(""));
  EXPECT_FALSE(parse_transform_list("   "));
  EXPECT_EQ(parse("translate(10px) rotate(45deg)").size(), 2u);
  EXPECT_EQ(parse("translate(10px)rotate(45deg)").size(), 2u);
  EXPECT_FALSE(parse_transform_list("translate(10px), rotate(45deg)"));
  EXPECT_FALSE(parse_transform_list("rotate (45deg)"));
  EXPECT_EQ(parse("translateX(1in)")[0], (TransformFn{K::Translate, {96, 0}}));
  EXPECT_FALSE(parse_transform_list("translate(10%)"));
  EXPECT_EQ(parse("translate(0)")[0], (TransformFn{K::Translate, {0, 0}}));
  EXPECT_FALSE(parse_transform_list("translate(5)"));
  EXPECT_EQ(parse("rotate(0.25turn)")[0].v[0], 90);
  EXPECT_EQ(parse("rotate(100grad)")[0].v[0], 90);
  EXPECT_EQ(parse("rotate(0)")[0].v[0], 0);
  EXPECT_FALSE(parse_transform_list("rotate(1)"));
  EXPECT_EQ(parse("scale(50%)")[0], (TransformFn{K::Scale, {0.5, 0.5}}));
  EXPECT_EQ(parse("scaleY(2)")[0], (TransformFn{K::Scale, {1, 2}}));
  EXPECT_FALSE(parse_transform_list("scale(1, 2, 3)"));
  EXPECT_TRUE(parse_transform_list("matrix(1, 0, 0, 1, 0, 0)"));
  EXPECT_FALSE(parse_transform_list("matrix(1, 0, 0, 1, 0)"));
  EXPECT_FALSE(parse_transform_list("rotate(1e39deg)"));
  EXPECT_FALSE(parse_transform_list("rotate(1.deg)"));
  EXPECT_FALSE(parse_transform_list("translate(1px 2px)"));
  EXPECT_FALSE(parse_transform_list("translate(1px"));
  std::string many;
  for (int i = 0; i < 32; ++i) many += "rotate(1deg) ";
  EXPECT_EQ(parse(many).size(), 32u);
  EXPECT_FALSE(parse_transform_list(many + "rotate(1deg)"));
}

TEST(TransformMatrices, ExactQuarterTurnsAndSkews) {
  EXPECT_EQ(transform_fn_matrix(parse("rotate(0.25turn)")[0]), (AffineMatrix{0, 1, -1, 0, 0, 0}));
  EXPECT_EQ(transform_fn_matrix(parse("rotate(-90deg)")[0]), (AffineMatrix{0, -1, 1, 0, 0, 0}));
  EXPECT_EQ(transform_fn_matrix(parse("skewX(180deg)")[0]).c, 0);
  const auto m = transform_list_matrix(parse("translate(10px, 0) scale(2)"));
  EXPECT_EQ(m, (AffineMatrix{2, 0, 0, 2, 10, 0}));
}

TEST(TransformInterpolation, FunctionByFunction) {
  const auto r = lerp_transform_lists(parse("translate(0, 0)"), parse("translate(100px, 0)"), 0.5);
  EXPECT_EQ(r, (TransformList{{K::Translate, {50, 0}}}));
  const auto grow = lerp_transform_lists({}, parse("rotate(90deg) scale(2)"), 0.5);
  EXPECT_EQ(grow, (TransformList{{K::Rotate, {45}}, {K::Scale, {1.5, 1.5}}}));
}

TEST(TransformInterpolation, ThroughDecomposedMatrices) {
  const auto from = parse("rotate(0)"), to = parse("scale(2)");
  ASSERT_TRUE(transform_lists_interpolable(from, to));
  const auto r = lerp_transform_lists(from, to, 0.5);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, K::Matrix);
  EXPECT_NEAR(r[0].v[0], 1.5, 1e-12);
  EXPECT_NEAR(r[0].v[3], 1.5, 1e-12);
  EXPECT_NEAR(r[0].v[1], 0, 1e-12);

  // 170 and -170 degrees meet at 180, not at 0.
  const auto a = TransformList{{K::Matrix, {std::cos(170 * 0.017453292519943295), std::sin(170 * 0.017453292519943295),
                                            -std::sin(170 * 0.017453292519943295), std::cos(170 * 0.017453292519943295), 0, 0}}};
  const auto b = TransformList{{K::Matrix, {std::cos(-170 * 0.017453292519943295), std::sin(-170 * 0.017453292519943295),
                                            -std::sin(-170 * 0.017453292519943295), std::cos(-170 * 0.017453292519943295), 0, 0}}};
  const auto mid = lerp_transform_lists(a, b, 0.5);
  EXPECT_NEAR(mid[0].v[0], -1, 1e-12);
  EXPECT_NEAR(mid[0].v[1], 0, 1e-12);

  EXPECT_FALSE(transform_lists_interpolable(parse("scale(0)"), parse("rotate(10deg) translate(1px)")));
  const auto bad_from = parse("scale(0)");
  EXPECT_EQ(lerp_transform_lists(bad_from, parse("rotate(10deg)"), 0), bad_from);

  // Decomposition and recomposition agree.
  const AffineMatrix m{2, 0.5, -0.3, 1.5, 7, -3};
  const auto parts = decompose_affine(m);
  ASSERT_TRUE(parts);
  const auto back = recompose_affine(*parts);
  EXPECT_NEAR(back.a, m.a, 1e-12);
  EXPECT_NEAR(back.b, m.b, 1e-12);
  EXPECT_NEAR(back.c, m.c, 1e-12);
  EXPECT_NEAR(back.d, m.d, 1e-12);
  const AffineMatrix flipped{-1, 0, 0, 1, 0, 0};
  const auto fp = decompose_affine(flipped);
  ASSERT_TRUE(fp);
  const auto fb = recompose_affine(*fp);
  EXPECT_NEAR(fb.a, -1, 1e-12);
  EXPECT_NEAR(fb.d, 1, 1e-12);
}

}  // namespace
}  // namespace motion
