#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kernel/chrome/style_text.h"
#include "kernel/style/color_text.h"
#include "kernel/style/parser.h"

namespace kernel::chrome {
namespace {

using namespace kernel::style;

TEST(StyleText, CanonicalForms) {
  Color red = Color::from_rgba(0xff0000ff);
  std::string red_text;
  write_color_css(red_text, red, true);

  EXPECT_EQ(text_shadow_css(TextShadow{}, false), "none");
  EXPECT_EQ(text_shadow_css(TextShadow{false, Color::none(), 0.1f, -0.0f, 3}, false),
            "0.1px -0px 3px currentcolor");
  BoxShadowList two{{BoxShadow{red, 1, 1, 0, 0, false}, BoxShadow{Color::none(), 0, 0, 4, 2, true}}};
  EXPECT_EQ(box_shadow_css(two, false),
            "1px 1px 0px 0px " + red_text + ", inset 0px 0px 4px 2px currentcolor");
  EXPECT_EQ(box_shadow_css(BoxShadowList{}, true), "none");

  EXPECT_EQ(number_list_css({0.1f}), "0.10000000149011612");
  EXPECT_EQ(number_list_css({4, 2}), "4 2");
  EXPECT_EQ(number_list_css({}), "none");
  EXPECT_EQ(color_list_css({}, false), "none");

  EXPECT_EQ(paint_order_css(PaintOrderValue{{0, 1, 2}}), "normal");
  EXPECT_EQ(paint_order_css(PaintOrderValue{{1, 0, 2}}), "stroke fill markers");
  Paint ref{Paint::Reference, Color::none(), "grad", Paint::FallbackCurrent};
  EXPECT_EQ(paint_css(ref, false), "url(#grad) currentcolor");
  EXPECT_EQ(paint_css(Paint{Paint::None, {}, {}, Paint::NoFallback}, false), "none");

  EXPECT_EQ(font_variations_css(FontVariations{}), "normal");
  EXPECT_EQ(font_variations_css(FontVariations{{{0x77676874, 650}}}), "\"wght\" 650");
  EXPECT_EQ(font_variations_css(FontVariations{{{0x61222062, 1}}}), "\"a\\\" b\" 1");
  FontFeatures ff{{{0x6c696761, 1}, {0x6c696761, 0}, {0x73733031, 2}}};
  EXPECT_EQ(font_features_css(ff), "\"liga\", \"liga\" 0, \"ss01\" 2");

  TransformList rot{{TransformItem{TransformItem::Rotate, 30, 0, 5}}};
  EXPECT_EQ(transform_list_css(rot), "translate(0px, 5px) rotate(30deg) translate(-0px, -5px)");
  TransformList mixed{{TransformItem{TransformItem::Translate, 1, 2},
                       TransformItem{TransformItem::Skew, 3, 4},
                       TransformItem{TransformItem::Scale, 0.1f, 1}}};
  EXPECT_EQ(transform_list_css(mixed),
            "translate(1px, 2px) skew(3deg, 4deg) scale(0.10000000149011612, 1)");
  EXPECT_EQ(transform_list_css(TransformList{}), "none");

  CornerShapeValue corners;
  for (auto& c : corners.corners) c = {0, 2};
  EXPECT_EQ(corner_shape_css(corners), "squircle");
  corners.corners[0].k = corners.corners[1].k = corners.corners[2].k = 1;
  EXPECT_EQ(corner_shape_css(corners), "round round round squircle");
  for (auto& c : corners.corners) c = {0, -std::numeric_limits<float>::infinity()};
  EXPECT_EQ(corner_shape_css(corners), "notch");
  for (auto& c : corners.corners) c = {1, 7};
  EXPECT_EQ(corner_shape_css(corners), "-loram-continuous");

  EXPECT_EQ(aspect_ratio_css(AspectRatio{}), "");
  EXPECT_EQ(aspect_ratio_css(AspectRatio{true, 16, 9, true}), "auto 16 / 9");
  EXPECT_EQ(aspect_ratio_css(AspectRatio{true, 4, 3, false}), "4 / 3");
  EXPECT_EQ(rotate_axis_css(Axis{1, 0, 0}), "x");
  EXPECT_EQ(rotate_axis_css(Axis{1, 2, 0.5f}), "1 2 0.5");
  EXPECT_EQ(decoration_thickness_css(DecorationThickness{DecorationThickness::Px, 0.1f}),
            "0.10000000149011612px");
  EXPECT_EQ(decoration_thickness_css(DecorationThickness{DecorationThickness::FromFont, 0}),
            "from-font");
  EXPECT_EQ(safe_area_aspect_fit_css(AspectFit{}), "none");
  EXPECT_EQ(backdrop_filter_css({{0, 4}, {1, 1.5f}}), "blur(4px) saturate(1.5)");
  EXPECT_EQ(svg_mask_css(MarkerRef{}), "none");

  LengthPair origin{StyleLength::px(10), StyleLength::make(LengthTag::Calc), {}};
  EXPECT_EQ(origin_css(origin), "10px 0px");
}

// parse -> write -> parse gives the same value, for every property whose
// value has one of the writers' forms.
TEST(StyleText, RoundTripsThroughTheParser) {
  struct Case {
    PropertyId property;
    const char* text;
  } cases[] = {
      {prop::text_shadow, "1px 2px 3px red"},
      {prop::text_shadow, "none"},
      {prop::box_shadow, "inset 1px 2px 3px -1px red, 0 0 rgb(0, 0, 0)"},
      {prop::box_shadow, "none"},
      {prop::fill, "url(#grad) red"},
      {prop::stroke, "currentcolor"},
      {prop::stroke_dasharray, "4, 2px 0.5"},
      {prop::paint_order, "markers stroke"},
      {prop::paint_order, "normal"},
      {prop::font_variation_settings, "\"wght\" 700, 'wdth' 87.5"},
      {prop::font_feature_settings, "\"tnum\", \"ss01\" off, \"cv05\" 3"},
      {prop::aspect_ratio, "16/9 auto"},
      {prop::transform, "translate(10px, 5px) skewX(10deg) matrix(1, 0, 0, 1, 3, 4) scale(2)"},
      {prop::transform_origin, "10px 25%"},
      {prop::corner_shape, "bevel superellipse(3) -loram-continuous round"},
      {prop::corner_shape, "squircle"},
      {prop::rotate_axis, "1 2 0.5"},
      {prop::rotate_axis, "y"},
      {prop::text_decoration_thickness, "50%"},
      {prop::text_decoration_thickness, "from-font"},
      {prop::safe_area_aspect_fit, "16 / 9"},
      {prop::safe_area_properties, "--top: 10px; --side: 2rem"},
      {prop::object_position, "right 10px bottom 20%"},
      {prop::symbol_palette, "red light-dark(#fff, #000)"},
      {prop::lift_shape, "auto"},
      {prop::svg_mask, "url(#m)"},
  };
  for (const Case& c : cases) {
    for (bool resolve_roles : {false, true}) {
      StyleRecord first;
      auto ok = parse_style_value(first, c.property, StyleInput::text(c.text));
      ASSERT_TRUE(ok) << c.text << ": " << style_error_debug(ok.error());
      auto written = property_css(first.style, c.property, resolve_roles);
      ASSERT_TRUE(written) << c.text;
      StyleRecord second;
      auto again = parse_style_value(second, c.property, StyleInput::text(*written));
      ASSERT_TRUE(again) << c.text << " -> " << *written << ": " << style_error_debug(again.error());
      EXPECT_EQ(read_field(first.style, c.property), read_field(second.style, c.property))
          << c.text << " -> " << *written;
      EXPECT_EQ(property_css(second.style, c.property, resolve_roles), written) << c.text;
    }
  }
}

}  // namespace
}  // namespace kernel::chrome
