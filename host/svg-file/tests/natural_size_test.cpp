#include "host/svg-file/natural_size.h"

#include <gtest/gtest.h>

#include <string>

namespace svg_file {
namespace {

TEST(SvgNaturalSize, SizesLikeABrowser) {
  struct Case {
    std::string_view text;
    std::optional<NaturalSize> expected;
  };
  const Case cases[] = {
      {"<svg width='100'/>", NaturalSize{100, 150}},
      {"<svg viewBox='0 0 20 10'></svg>", NaturalSize{20, 10}},
      {"<svg height='50' viewBox='0 0 20 10'/>", NaturalSize{100, 50}},
      {"<svg width='40' viewBox='0 0 20 10'/>", NaturalSize{40, 20}},
      {"<svg width='40' height='7' viewBox='0 0 20 10'/>", NaturalSize{40, 7}},
      {"<svg width='0'/>", NaturalSize{300, 150}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF<?xml version='1.0'?><svg:svg width='1in' height='2'/>", NaturalSize{96, 2}},
      {"<html/>", std::nullopt},
      {"<svg width='1'", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_natural_size(c.text), c.expected) << c.text;
}

TEST(SvgNaturalSize, HostCallWritesOnlyOnSuccess) {
  const std::string ok = "<svg width='10' height='20'/>";
  double out[2] = {-1, -1};
  EXPECT_EQ(loram_svg_natural_size(reinterpret_cast<const std::uint8_t*>(ok.data()), ok.size(), out), 1);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 20);
  const std::string bad = "<html/>";
  double untouched[2] = {-1, -1};
  EXPECT_EQ(loram_svg_natural_size(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size(), untouched), 0);
  EXPECT_EQ(untouched[0], -1);
  EXPECT_EQ(loram_svg_natural_size(nullptr, 0, out), 0);
  EXPECT_EQ(loram_svg_natural_size(reinterpret_cast<const std::uint8_t*>(ok.data()), ok.size(), nullptr), 0);
}

}  // namespace
}  // namespace svg_file
