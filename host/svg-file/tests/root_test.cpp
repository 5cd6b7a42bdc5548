#include "host/svg-file/root.h"

#include <gtest/gtest.h>

namespace svg_file {
namespace {

TEST(SvgRoot, LooksLikeSvg) {
  EXPECT_TRUE(looks_like_svg("<svg xmlns='x'/>"));
  EXPECT_TRUE(looks_like_svg("\xEF\xBB\xBF\xEF\xBB\xBF  <svg>"));
  EXPECT_TRUE(looks_like_svg("<svg:svg>"));
  EXPECT_TRUE(looks_like_svg("<?xml version='1.0'?>\n<!-- hi -->\n<!DOCTYPE svg [ <!ELEMENT a ANY> ]>\n<svg/>"));
  EXPECT_FALSE(looks_like_svg("<svg"));
  EXPECT_FALSE(looks_like_svg("<svgx>"));
  EXPECT_FALSE(looks_like_svg("<!-- never closed <svg>"));
  EXPECT_FALSE(looks_like_svg("<html><svg/></html>"));
  EXPECT_FALSE(looks_like_svg(""));
  EXPECT_TRUE(looks_like_svg(std::string("<svg>") + "\xFF"));  // the valid prefix is read
}

TEST(SvgRoot, Sizes) {
  EXPECT_FLOAT_EQ(*parse_svg_length("10mm", true), 37.795277f);
  EXPECT_FLOAT_EQ(*parse_svg_length(" 2em ", true), 32);
  EXPECT_FALSE(parse_svg_length("2em", false));
  EXPECT_FALSE(parse_svg_length("50%", true));
  EXPECT_FALSE(parse_svg_length("-3", true));
  EXPECT_TRUE(parse_svg_length("-0", true));
  EXPECT_FALSE(parse_svg_length("1e39", true));
  EXPECT_FALSE(parse_svg_length("", true));
  auto r = read_root_size({{"width", "10mm"}, {"height", "-5"}, {"viewBox", "0,0 100 50"}});
  EXPECT_EQ(r.has_width, 1u);
  EXPECT_FLOAT_EQ(r.width, 37.795277f);
  EXPECT_EQ(r.has_height, 0u);
  EXPECT_EQ(r.has_view_box, 1u);
  EXPECT_FLOAT_EQ(r.view_box_height, 50);
  EXPECT_EQ(read_root_size({{"viewBox", "0 0 100"}}).has_view_box, 0u);
  EXPECT_EQ(read_root_size({{"viewBox", "0 0 0 10"}}).has_view_box, 0u);
  EXPECT_EQ(read_root_size({{"svg:width", "10"}}).has_width, 0u);
  EXPECT_EQ(read_root_size({{"viewBox", "0 x 0 10 10"}}).has_view_box, 1u);  // a piece that is no number is passed over
}

}  // namespace
}  // namespace svg_file
