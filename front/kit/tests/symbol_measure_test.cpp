#include "front/kit/symbol_measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace front::kit {
namespace {

TEST(SymbolMeasure, WeightsByIndex) {
  const std::vector<std::pair<double, SymbolWeight>> cases{
      {0, SymbolWeight::ultraLight}, {100, SymbolWeight::ultraLight}, {150, SymbolWeight::thin},
      {400, SymbolWeight::regular},  {449, SymbolWeight::regular},    {700, SymbolWeight::bold},
      {900, SymbolWeight::black},    {1000, SymbolWeight::black},     {-300, SymbolWeight::ultraLight},
  };
  for (const auto& [weight, expected] : cases) EXPECT_EQ(symbol_measure::configuration(17, weight).weight, expected) << weight;
  EXPECT_EQ(symbol_measure::configuration(0, 400).pointSize, 1);
  EXPECT_EQ(symbol_measure::configuration(-3, 400).pointSize, 1);
  EXPECT_EQ(symbol_measure::configuration(12.5, 400).pointSize, 12.5);
}

TEST(SymbolMeasure, IconResourceNames) {
  // SHA-256 of "abc".
  EXPECT_EQ(symbol_measure::icon_resource_name("abc"),
            "LoramIcon-ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SymbolMeasure, Sizes) {
  std::vector<std::string> asked;
  SymbolSources sources;
  sources.iconAsset = [&](std::string_view resource) -> std::optional<SymbolSize> {
    if (resource == symbol_measure::icon_resource_name("wide")) return SymbolSize{48, 24};
    if (resource == symbol_measure::icon_resource_name("tiny")) return SymbolSize{0.5, 0.5};
    return std::nullopt;
  };
  sources.systemSymbol = [&](std::string_view name, const SymbolConfiguration& c) -> std::optional<SymbolSize> {
    asked.push_back(std::string(name));
    if (name == "star") return SymbolSize{c.pointSize + 1, c.weight == SymbolWeight::regular ? 16.0 : 0.0};
    return std::nullopt;
  };
  using symbol_measure::size;
  EXPECT_EQ(size("icon-asset:wide", sources, 12, 400), (SymbolSize{12, 6}));
  EXPECT_EQ(size("icon-asset:tiny", sources, 12, 400), (SymbolSize{6, 6}));  // divisor at least 1
  EXPECT_EQ(size("icon-asset:missing", sources, 12, 400), std::nullopt);
  EXPECT_EQ(size("star", sources, 17, 400), (SymbolSize{18, 16}));
  EXPECT_EQ(size("unknown.symbol", sources, 20, 400), (SymbolSize{20, 20}));
  EXPECT_EQ(size("", sources, 20, 400), (SymbolSize{20, 20}));
  EXPECT_EQ(size("star", sources, 0, 400), std::nullopt);
  EXPECT_EQ(size("star", SymbolSources{}, 9, 400), (SymbolSize{9, 9}));
  EXPECT_EQ(asked, (std::vector<std::string>{"star", "unknown.symbol"}));  // empty names never reach the platform
}

TEST(SymbolMeasure, Hook) {
  SymbolSources sources;
  sources.iconAsset = [](std::string_view) -> std::optional<SymbolSize> { return std::nullopt; };
  symbol_measure::install_sources(sources);
  float answer[2] = {-1, -1};
  auto call = [&](std::string_view name, float point_size, float* out) {
    return symbol_measure::hook(nullptr, name.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(name.data()),
                                name.size(), 400, out, point_size);
  };
  EXPECT_TRUE(call("gear", 20, answer));
  EXPECT_EQ(answer[0], 20);
  EXPECT_EQ(answer[1], 20);
  EXPECT_TRUE(call("icon-asset:none", 20, answer));  // absent is written as 0 by 0
  EXPECT_EQ(answer[0], 0);
  EXPECT_EQ(answer[1], 0);
  answer[0] = answer[1] = -1;
  EXPECT_TRUE(call("gear", 0, answer));
  EXPECT_EQ(answer[0], 0);
  EXPECT_TRUE(call("", 5, answer));
  EXPECT_EQ(answer[1], 5);
  EXPECT_FALSE(call("gear", 20, nullptr));
  const std::uint8_t broken[] = {0xFF, 0xFE};
  EXPECT_TRUE(symbol_measure::hook(nullptr, broken, 2, 400, answer, 7));
  EXPECT_EQ(answer[0], 7);
  symbol_measure::install_sources({});
}

TEST(SystemColorNames, WholeNamesOnly) {
  for (std::string_view name : {"labelColor", "blackColor", "shadowColor", "quinaryLabelColor", "yellowColor"})
    EXPECT_EQ(system_color_names::color_named(name), name);
  for (std::string_view name : {"LabelColor", "BlackColor", "label", "black", "", "labelColor ", "systemRed"})
    EXPECT_EQ(system_color_names::color_named(name), std::nullopt) << name;
}

}  // namespace
}  // namespace front::kit
