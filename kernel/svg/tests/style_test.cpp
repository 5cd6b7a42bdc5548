#include "kernel/svg/style.h"

#include <gtest/gtest.h>

#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"

namespace kernel::svg {
namespace {

namespace prop = kernel::style::prop;
using kernel::style::StyleInput;
using kernel::style::StyleRecord;

StyleRecord styled(std::initializer_list<std::pair<kernel::style::PropertyId, StyleInput>> values) {
  StyleRecord r;
  for (const auto& [p, v] : values) EXPECT_TRUE(kernel::style::parse_style_value(r, p, v).has_value());
  return r;
}

std::string text_of(const StyleRecord& r, kernel::style::PropertyId p) {
  std::string out;
  kernel::style::write_style_value(kernel::style::computed_property_value(r.style, p), out);
  return out;
}

TEST(SvgStyle, InheritsUndeclaredPropertiesFromTheSvgParent) {
  const StyleRecord group = styled({{prop::fill, StyleInput::text("red")}, {prop::opacity, StyleInput::number(0.5)}});
  const arena::AttributeList none;
  const StyleRecord circle = derive_svg_style(StyleRecord{}, none, group);
  EXPECT_EQ(text_of(circle, prop::fill), text_of(group, prop::fill));
  EXPECT_NE(text_of(circle, prop::opacity), text_of(group, prop::opacity));  // not inherited

  const StyleRecord own = styled({{prop::fill, StyleInput::text("blue")}});
  EXPECT_EQ(text_of(derive_svg_style(own, none, group), prop::fill), text_of(own, prop::fill));
}

TEST(SvgStyle, ResolvesRelativeFontWeightsFromTheParent) {
  arena::AttributeList bolder;
  bolder.set(kernel::attributes::key::svgRelativeFontWeight, arena::AttributeValue::text("bolder"));
  const std::pair<double, std::string> cases[] = {{400, "700"}, {900, "900"}, {950, "950"}};
  for (const auto& [parent_weight, expected] : cases) {
    const StyleRecord parent = styled({{prop::font_weight, StyleInput::number(parent_weight)}});
    EXPECT_EQ(text_of(derive_svg_style(StyleRecord{}, bolder, parent), prop::font_weight), expected) << parent_weight;
  }
  arena::AttributeList lighter;
  lighter.set(kernel::attributes::key::svgRelativeFontWeight, arena::AttributeValue::text("lighter"));
  const StyleRecord parent = styled({{prop::font_weight, StyleInput::number(600)}});
  EXPECT_EQ(text_of(derive_svg_style(StyleRecord{}, lighter, parent), prop::font_weight), "400");
}

}  // namespace
}  // namespace kernel::svg
