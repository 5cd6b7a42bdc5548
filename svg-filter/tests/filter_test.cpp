#include "svg-filter/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace svg_filter {
namespace {

FilterPrimitive make(PrimitiveKind kind, std::array<float, 4> numbers = {}) {
  FilterPrimitive p;
  p.kind = kind;
  p.numbers = numbers;
  return p;
}

TEST(FilterGraph, EmptyGraphIsItsHeader) {
  FilterGraph g{1, 2, 3, 4, {}};
  EXPECT_EQ(encode_filter_graph(g), (std::vector<float>{1, 2, 3, 4, 0}));
  auto reach = filter_reach({});
  ASSERT_TRUE(reach.has_value());
  EXPECT_EQ(reach->outset, 0);
  EXPECT_EQ(reach->steps, 0u);
}

TEST(FilterGraph, EncodesReferencesHeadersAndPayloads) {
  FilterGraph g;
  FilterPrimitive blur = make(PrimitiveKind::GaussianBlur, {2, 5});
  blur.in = {RefTag::SourceAlpha, 0};
  blur.subregion = {10, 20, 30, 40};
  blur.color_interpolation = 1;
  FilterPrimitive merge = make(PrimitiveKind::Merge);
  merge.in = {RefTag::Result, 0};
  merge.in2 = {RefTag::Unavailable, 0};
  merge.merge = {{RefTag::Result, 0}, {RefTag::SourceGraphic, 0}};
  FilterPrimitive composite = make(PrimitiveKind::Composite, {1, 2, 3, 4});
  composite.code_a = 5;
  g.primitives = {blur, merge, composite};
  EXPECT_EQ(encode_filter_graph(g), (std::vector<float>{
                                        0, 0, 0, 0, 3,                              // header
                                        0, -2, -1, 10, 20, 30, 40, 1, 2, 5,         // blur from the source alpha
                                        4, 0, -3, 0, 0, 0, 0, 0, 2, 0, -1,          // merge of result 0 and the source
                                        3, -1, -1, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4,    // composite operator and k1..k4
                                    }));
}

TEST(FilterGraph, BadConvolveMatrixDrawsTransparentBlack) {
  FilterPrimitive conv = make(PrimitiveKind::ConvolveMatrix);
  ConvolveRecord r;
  r.kernel.assign(8, 1.f);  // a 3 × 3 matrix needs nine
  conv.record = r;
  FilterGraph g{0, 0, 1, 1, {conv}};
  EXPECT_EQ(encode_filter_graph(g), (std::vector<float>{0, 0, 1, 1, 1, 2, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  r.kernel.assign(9, 1.f);
  r.edge_mode = 2;
  conv.record = r;
  const auto valid = encode_filter_graph({0, 0, 1, 1, {conv}});
  ASSERT_EQ(valid.size(), 5u + 8u + 2u + 9u + 6u);
  EXPECT_EQ(valid[5], 13);
  EXPECT_EQ(valid[valid.size() - 2], 2);
}

TEST(FilterGraph, EncodesTransferFunctionsAndLights) {
  FilterPrimitive transfer = make(PrimitiveKind::ComponentTransfer);
  TransferFunctions fs;
  fs[0].kind = TransferFunction::Kind::Table;
  fs[0].values = {0, 1};
  fs[1].kind = TransferFunction::Kind::Linear;
  fs[1].slope = 2;
  fs[1].intercept = 3;
  fs[3].kind = TransferFunction::Kind::Gamma;
  fs[3].amplitude = 4;
  fs[3].exponent = 5;
  fs[3].offset = 6;
  transfer.record = fs;
  FilterPrimitive light = make(PrimitiveKind::Lighting);
  LightingRecord l;
  l.code = 1;
  l.light.kind = LightSource::Kind::Spot;
  l.light.x = 7;
  light.record = l;
  const auto out = encode_filter_graph({0, 0, 0, 0, {transfer, light}});
  const std::vector<float> transfer_payload = {1, 2, 0, 1, 3, 2, 3, 0, 4, 4, 5, 6};
  EXPECT_TRUE(std::equal(transfer_payload.begin(), transfer_payload.end(), out.begin() + 13));
  // Lighting: code, scale, constant, exponent, colour, then the spot light
  // with no cone angle.
  ASSERT_EQ(out.size(), 13u + 12u + 8u + 7u + 9u);
  EXPECT_EQ(out[out.size() - 9], 2);
  EXPECT_EQ(out[out.size() - 8], 7);
  EXPECT_TRUE(std::isnan(out.back()));
}

TEST(FilterGraph, ReachAddsOutsetsAndSteps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<FilterPrimitive> primitives;
    std::optional<double> outset;
    std::uint32_t steps;
  };
  FilterPrimitive wrap = make(PrimitiveKind::ConvolveMatrix);
  ConvolveRecord wrapping;
  wrapping.edge_mode = 1;
  wrap.record = wrapping;
  FilterPrimitive conv = make(PrimitiveKind::ConvolveMatrix);
  ConvolveRecord five;
  five.order_x = 5;
  conv.record = five;
  const Case cases[] = {
      {{make(PrimitiveKind::GaussianBlur, {2, 5}), make(PrimitiveKind::Offset, {-7, 1})}, 22, 0},
      {{make(PrimitiveKind::DropShadow, {1, nan, -2, 1}), make(PrimitiveKind::DisplacementMap, {-6})}, 8, 0},
      {{make(PrimitiveKind::Morphology, {nan, 4}), make(PrimitiveKind::Lighting), conv}, 4, 6},
      {{make(PrimitiveKind::Flood), make(PrimitiveKind::Tile)}, std::nullopt, 0},
      {{wrap}, std::nullopt, 0},
      {{make(PrimitiveKind::GaussianBlur, {nan, nan})}, std::nullopt, 0},
      {{make(PrimitiveKind::Offset, {std::numeric_limits<float>::infinity(), 0})}, std::nullopt, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto reach = filter_reach(cases[i].primitives);
    ASSERT_EQ(reach.has_value(), cases[i].outset.has_value()) << i;
    if (!reach) continue;
    EXPECT_EQ(reach->outset, *cases[i].outset) << i;
    EXPECT_EQ(reach->steps, cases[i].steps) << i;
  }
}

}  // namespace
}  // namespace svg_filter
