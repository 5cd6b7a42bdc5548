#include <gtest/gtest.h>

#include <string>

#include "base/scope.h"
#include "kernel/style/defaults.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/parser.h"

namespace kernel::style {
namespace {

std::string parsed(PropertyId p, std::string_view text, bool* declared = nullptr) {
  StyleRecord r;
  auto result = parse_style_value(r, p, StyleInput::text(text));
  if (!result) return style_error_debug(result.error());
  if (declared) *declared = r.declared.has(p);
  std::string out;
  write_style_value(computed_property_value(r.style, p), out);
  return out;
}

TEST(NamedDefaults, ValuesByDesign) {
  DesignVariant before = design_variant();
  base::ScopeExit restore([&] { set_design_variant(before); });
  set_design_variant(DesignVariant::Default);
  EXPECT_EQ(parsed(prop::background_color, "-loram-grouped-card-fill"),
            "light-dark(#ffffffff, #1c1c1eff)");
  EXPECT_EQ(parsed(prop::padding_top, "-loram-grouped-section-top"), "35px");
  EXPECT_EQ(parsed(prop::font_weight, "-loram-heading-title-weight"), "700");
  set_design_variant(DesignVariant::Ios);
  EXPECT_EQ(parsed(prop::min_height, "-loram-grouped-row-min-height"), "51px");
  EXPECT_EQ(parsed(prop::max_width, "-loram-grouped-button-max-width"), "calc(100% - 16px)");
  set_design_variant(DesignVariant::Mac);
  EXPECT_EQ(parsed(prop::width, "-loram-grouped-section-width"), "100%");
  EXPECT_EQ(parsed(prop::margin_left, "-loram-grouped-section-margin-inline"), "auto");
  // "unset" supplies nothing: accepted, and the node keeps no declaration.
  bool declared = true;
  EXPECT_EQ(parsed(prop::font_weight, "-loram-heading-title-weight", &declared), "400");
  EXPECT_FALSE(declared);
  // A name that is not a row goes on as written.
  EXPECT_EQ(parsed(prop::flex_direction, "-loram-nothing"),
            "UnknownEnumValue { style: FlexDirection }");
}

TEST(NamedDefaults, MacRedirectsToSessionRoles) {
  DesignVariant before = design_variant();
  base::ScopeExit restore([&] { set_design_variant(before); });
  set_design_variant(DesignVariant::Mac);
  SessionColorRoles roles;
  roles.overrides = {{24, Color::from_rgba(0x101010ff)}};  // secondary-grouped-background
  ScopedSessionRoles bind(&roles);
  StyleRecord r;
  ASSERT_TRUE(
      parse_style_value(r, prop::background_color, StyleInput::text("-loram-grouped-card-fill")));
  EXPECT_EQ(computed_property_value(r.style, prop::background_color).color, Color::role(24));
  // Without a session override of the separator role the table's value stands.
  ASSERT_TRUE(
      parse_style_value(r, prop::border_color_top, StyleInput::text("-loram-grouped-separator")));
  EXPECT_EQ(computed_property_value(r.style, prop::border_color_top).color,
            Color::light_dark(0xefefefff, 0x333333ff));
}

TEST(NamedDefaults, RawValues) {
  DefaultValue pct{1, 0, "100%"};
  auto v = default_to_raw_value(prop::width, pct);
  ASSERT_TRUE(v);
  EXPECT_EQ(std::get<StyleInput::Percent>(v->v).value, 100);
  DefaultValue automatic{1, 0, "auto"};
  EXPECT_TRUE(
      std::holds_alternative<StyleInput::Auto>(default_to_raw_value(prop::width, automatic)->v));
  EXPECT_EQ(*default_to_raw_value(prop::appearance, automatic)->as_text(), "auto");
  EXPECT_FALSE(default_to_raw_value(prop::width, DefaultValue{1, 0, "unset"}));
  EXPECT_FALSE(default_to_raw_value(prop::width, DefaultValue{2, 3, {}}));
}

}  // namespace
}  // namespace kernel::style
