#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "kernel/chrome/builtin_styles.h"
#include "kernel/style/parser.h"

namespace kernel::chrome {
namespace {

// "name: value; ..." over the declared properties in id order, each read
// back from the record's computed style; a property declared without a
// value still shows the value it reads.
std::string declared_text(const style::StyleRecord& r) {
  std::string out;
  for (unsigned p = 0; p < style::kPropertyCount; ++p) {
    auto id = static_cast<style::PropertyId>(p);
    if (!r.declared.has(id)) continue;
    if (!out.empty()) out += "; ";
    out += style::property_name(id);
    out += ": ";
    style::StyleValue v = style::computed_property_value(r.style, id);
    if (id == style::prop::box_shadow) {
      const auto* list = v.ref ? std::get_if<style::BoxShadowList>(v.ref) : nullptr;
      if (list)
        for (const style::BoxShadow& s : list->shadows)
          out += fmt::format("shadow(y {}, blur {}, rgba {:08x})", s.offset_y, s.blur, s.color.rgba);
      continue;
    }
    style::write_style_value(v, out);
  }
  return out;
}

TEST(BuiltinStyles, GoldenDeclarationSets) {
  struct Case {
    BuiltinStyle style;
    const char* want;
  } cases[] = {
      {BuiltinStyle::MenuInset,
       "padding_top: 5px; padding_right: 5px; padding_bottom: 5px; padding_left: 5px"},
      {BuiltinStyle::AlertFill, "flex_grow: 1; flex_shrink: 1; flex_basis: 0%"},
      {BuiltinStyle::AlertPanelRaised,
       "margin_top: 4px; margin_bottom: 4px; overflow_x: auto; overflow_y: auto; "
       "background_color: var(--loram-secondary-grouped-background, light-dark(#ffffffff, #1c1c1eff)); "
       "border_radius_top_left: 12px; border_radius_top_right: 12px; border_radius_bottom_right: 12px; border_radius_bottom_left: 12px; box_shadow: shadow(y 4, blur 12, rgba 0000001f); "
       "text_color: var(--loram-label, light-dark(#000000ff, #ffffffff))"},
      {BuiltinStyle::AlertPanelModal,
       "padding_top: 16px; padding_right: 16px; padding_bottom: 16px; padding_left: 16px; "
       "overflow_x: auto; overflow_y: auto; "
       "background_color: var(--loram-secondary-grouped-background, light-dark(#ffffffff, #1c1c1eff)); "
       "border_radius_top_left: 12px; border_radius_top_right: 12px; border_radius_bottom_right: 12px; border_radius_bottom_left: 12px; box_shadow: shadow(y 16, blur 48, rgba 0000003d); "
       "text_color: var(--loram-label, light-dark(#000000ff, #ffffffff))"},
      // Keeps everything of the surface; only direction and wrapping change.
      {BuiltinStyle::AlertSurfaceColumn,
       "padding_top: 24px; padding_right: 24px; padding_bottom: 24px; padding_left: 24px; "
       "flex_direction: column; flex_wrap: nowrap; row_gap: 8; column_gap: 12; display: flex; "
       "box_sizing: border-box; overflow_x: auto; overflow_y: auto; "
       "background_color: var(--loram-secondary-grouped-background, light-dark(#ffffffff, #1c1c1eff)); "
       "border_radius_top_left: 12px; border_radius_top_right: 12px; border_radius_bottom_right: 12px; border_radius_bottom_left: 12px; box_shadow: shadow(y 16, blur 48, rgba 0000003d); text_align: start; "
       "text_color: var(--loram-label, light-dark(#000000ff, #ffffffff))"},
      {BuiltinStyle::TextInputReset,
       "text_align: start; text_transform: none; text_shadow: none; text_indent: 0"},
      {BuiltinStyle::ControlTextReset,
       "text_align: center; white_space: normal; text_transform: none; text_shadow: none; "
       "text_indent: 0"},
      // A menu item inherits text_transform.
      {BuiltinStyle::MenuControlTextReset,
       "text_align: center; white_space: normal; text_shadow: none; text_indent: 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(declared_text(builtin_style(c.style)), c.want) << static_cast<int>(c.style);
}

TEST(BuiltinStyles, ChromePartUnionLeavesOutTheBases) {
  EXPECT_EQ(chrome_part_styles().size(), 15u);
  for (BuiltinStyle b : chrome_part_styles()) {
    EXPECT_NE(b, BuiltinStyle::AlertPanel);
    EXPECT_NE(b, BuiltinStyle::AlertScroll);
  }
  const style::PropertySet& u = chrome_part_properties();
  for (style::PropertyId p : {style::prop::box_shadow, style::prop::padding_left,
                              style::prop::min_height, style::prop::flex_basis})
    EXPECT_TRUE(u.has(p)) << p;
  EXPECT_FALSE(u.has(style::prop::white_space));
}

}  // namespace
}  // namespace kernel::chrome
