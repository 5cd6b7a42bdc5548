#include "kernel/svg/filter_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/arena/colors.h"

namespace kernel::svg {
namespace {

using svg_filter::FilterRef;
using svg_filter::PrimitiveKind;
using svg_filter::RefTag;

FilterHookPrimitive of_kind(PrimitiveKind kind) {
  FilterHookPrimitive p;
  p.primitive.kind = kind;
  return p;
}

std::vector<FilterHookPrimitive> list(std::size_t size, std::size_t blends) {
  std::vector<FilterHookPrimitive> out(size, of_kind(PrimitiveKind::Offset));
  for (std::size_t i = 0; i < blends && i < size; ++i) out[size - 1 - i] = of_kind(PrimitiveKind::Blend);
  return out;
}

TEST(SvgFilterHook, AcceptsOneTo4096PrimitivesWithABlend) {
  struct Case {
    std::string name;
    std::vector<FilterHookPrimitive> primitives;
    bool accepted;
  };
  std::vector<Case> cases = {
      {"empty", {}, false},
      {"one blend", list(1, 1), true},
      {"one offset", list(1, 0), false},
      {"no blend among many", list(50, 0), false},
      {"4096 with one blend", list(4096, 1), true},
      {"4096 all blends", list(4096, 4096), true},
      {"4097 with a blend", list(4097, 1), false},
  };
  // Kind 7 is the blend; its neighbours do not count.
  ASSERT_EQ(static_cast<int>(PrimitiveKind::Blend), 7);
  cases.push_back({"drop shadow and morphology only", {of_kind(PrimitiveKind::DropShadow), of_kind(PrimitiveKind::Morphology)}, false});
  const FilterColourContext colours;
  for (const Case& c : cases) {
    const auto result = svg_filter_hook(c.primitives, colours, false);
    EXPECT_EQ(result.has_value(), c.accepted) << c.name;
    if (result) {
      EXPECT_EQ(result->count, c.primitives.size()) << c.name;
      EXPECT_EQ(result->graph.primitives.size(), c.primitives.size()) << c.name;
    }
  }
}

TEST(SvgFilterHook, APrimitiveThatFailsFailsTheList) {
  auto bad_ref = [](FilterRef r) {
    FilterHookPrimitive p = of_kind(PrimitiveKind::Blend);
    p.primitive.in2 = r;
    return p;
  };
  FilterHookPrimitive bad_kind = of_kind(static_cast<PrimitiveKind>(15));
  FilterHookPrimitive merge_ahead = of_kind(PrimitiveKind::Merge);
  merge_ahead.primitive.merge = {{RefTag::SourceGraphic, 0}, {RefTag::Result, 1}};
  FilterHookPrimitive bad_light = of_kind(PrimitiveKind::Lighting);
  svg_filter::LightingRecord light;
  light.light.kind = static_cast<svg_filter::LightSource::Kind>(3);
  bad_light.primitive.record = light;
  FilterHookPrimitive bad_transfer = of_kind(PrimitiveKind::ComponentTransfer);
  svg_filter::TransferFunctions functions;
  functions[2].kind = static_cast<svg_filter::TransferFunction::Kind>(5);
  bad_transfer.primitive.record = functions;
  struct Case {
    std::string name;
    FilterHookPrimitive second;  // after one good primitive at index 0
    bool accepted;
  };
  const Case cases[] = {
      {"earlier result", bad_ref({RefTag::Result, 0}), true},
      {"its own result", bad_ref({RefTag::Result, 1}), false},
      {"a later result", bad_ref({RefTag::Result, 9}), false},
      {"unavailable input", bad_ref({RefTag::Unavailable, 0}), true},
      {"unknown tag", bad_ref({static_cast<RefTag>(4), 0}), false},
      {"kind past the last", bad_kind, false},
      {"merge of a later result", merge_ahead, false},
      {"colour matrix without its values", of_kind(PrimitiveKind::ColorMatrix), false},
      {"component transfer without functions", of_kind(PrimitiveKind::ComponentTransfer), false},
      {"lighting without its light", of_kind(PrimitiveKind::Lighting), false},
      {"unknown light kind", bad_light, false},
      {"unknown transfer kind", bad_transfer, false},
      // An inconsistent convolution still builds: it encodes as transparent black.
      {"convolution without its record", of_kind(PrimitiveKind::ConvolveMatrix), true},
  };
  const FilterColourContext colours;
  for (const Case& c : cases) {
    std::vector<FilterHookPrimitive> primitives = {of_kind(PrimitiveKind::Blend), c.second};
    const auto result = svg_filter_hook(primitives, colours, false);
    EXPECT_EQ(result.has_value(), c.accepted) << c.name;
    if (result) {
      // What was accepted encodes without a fault.
      EXPECT_FALSE(svg_filter::encode_filter_graph(result->graph).empty()) << c.name;
    }
    // A refused primitive leaves the graph as it was.
    svg_filter::FilterGraph graph;
    ASSERT_TRUE(build_filter_primitive(graph, primitives[0], colours, false));
    EXPECT_EQ(build_filter_primitive(graph, c.second, colours, false), c.accepted) << c.name;
    EXPECT_EQ(graph.primitives.size(), c.accepted ? 2u : 1u) << c.name;
  }
}

TEST(SvgFilterHook, ColoursResolveForTheAppearance) {
  arena::clear_host_colors();
  FilterColourContext colours;
  colours.current_light = 0x336699ff;
  colours.current_dark = 0xccddee80;

  FilterHookPrimitive flood = of_kind(PrimitiveKind::Flood);
  flood.colour = style::Color::light_dark(0xff000080, 0x00ff00ff);
  flood.opacity = 0.5f;
  FilterHookPrimitive shadow = of_kind(PrimitiveKind::DropShadow);
  shadow.current_colour = true;
  shadow.colour = style::Color::from_rgba(0x000000ff);  // the current colour wins
  shadow.primitive.numbers = {2, 2, 1, 1};
  FilterHookPrimitive lighting = of_kind(PrimitiveKind::Lighting);
  svg_filter::LightingRecord light;
  light.specular_exponent = 500;
  lighting.primitive.record = light;
  lighting.colour = style::Color::from_rgba(0x0000ff40);
  FilterHookPrimitive plain = of_kind(PrimitiveKind::Flood);  // keeps its own numbers
  plain.primitive.numbers = {0.25f, 0.5f, 0.75f, 1};
  const std::vector<FilterHookPrimitive> primitives = {flood, shadow, lighting, plain, of_kind(PrimitiveKind::Blend)};

  const auto light_result = svg_filter_hook(primitives, colours, false);
  ASSERT_TRUE(light_result);
  const auto& lp = light_result->graph.primitives;
  EXPECT_EQ(lp[0].numbers, (std::array<float, 4>{1, 0, 0, 128.f / 255.f * 0.5f}));
  EXPECT_EQ(lp[1].more, (std::array<float, 4>{0x33 / 255.f, 0x66 / 255.f, 0x99 / 255.f, 1}));
  EXPECT_EQ(lp[1].numbers, (std::array<float, 4>{2, 2, 1, 1}));
  const auto& l = std::get<svg_filter::LightingRecord>(lp[2].record);
  EXPECT_EQ(l.specular_exponent, 128);
  EXPECT_EQ(l.red, 0);
  EXPECT_EQ(l.blue, 1);
  EXPECT_EQ(lp[3].numbers, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));

  const auto dark_result = svg_filter_hook(primitives, colours, true);
  ASSERT_TRUE(dark_result);
  const auto& dp = dark_result->graph.primitives;
  EXPECT_EQ(dp[0].numbers, (std::array<float, 4>{0, 1, 0, 0.5f}));
  EXPECT_EQ(dp[1].more, (std::array<float, 4>{0xcc / 255.f, 0xdd / 255.f, 0xee / 255.f, 0x80 / 255.f}));
}

TEST(SvgFilterHook, ReportsTheReachOrNoneWhenUnbounded) {
  FilterHookPrimitive blur = of_kind(PrimitiveKind::GaussianBlur);
  blur.primitive.numbers = {2, 1, 0, 0};
  FilterHookPrimitive lighting = of_kind(PrimitiveKind::Lighting);
  lighting.primitive.record = svg_filter::LightingRecord{};
  const FilterColourContext colours;
  std::vector<FilterHookPrimitive> primitives = {blur, lighting, of_kind(PrimitiveKind::Blend)};
  auto bounded = svg_filter_hook(primitives, colours, false);
  ASSERT_TRUE(bounded);
  EXPECT_EQ(bounded->outset, 6.0);
  EXPECT_EQ(bounded->steps, 1u);

  primitives.insert(primitives.begin(), of_kind(PrimitiveKind::Tile));
  auto unbounded = svg_filter_hook(primitives, colours, false);
  ASSERT_TRUE(unbounded);
  EXPECT_EQ(unbounded->count, 4u);
  EXPECT_FALSE(unbounded->outset);
  EXPECT_FALSE(unbounded->steps);
}

}  // namespace
}  // namespace kernel::svg
