#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "kernel/arena/controls.h"
#include "kernel/chrome/node/session_styles.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"

namespace kernel::chrome {

namespace key = kernel::attributes::key;
namespace {

namespace prop = kernel::style::prop;
using arena::ControlFontRow;
using arena::ControlFonts;

// "name: value; ..." of the declared properties, values read back.
std::string declared_text(const style::StyleRecord& r) {
  std::string out;
  for (unsigned p = 0; p < style::kPropertyCount; ++p) {
    auto id = static_cast<style::PropertyId>(p);
    if (!r.declared.has(id)) continue;
    if (!out.empty()) out += "; ";
    out += fmt::format("{}: ", style::property_name(id));
    style::StyleValue v = style::computed_property_value(r.style, id);
    if (v.tag == style::StyleValue::Tag::Ref) {
      out += "(list)";
      continue;
    }
    style::write_style_value(v, out);
  }
  return out;
}

ControlFontRow row(float size, std::uint16_t weight = 400) {
  return ControlFontRow{"sys", size, 0xFFFF, weight, 0};
}

std::shared_ptr<ControlFonts> fonts_with_sizes() {
  auto f = std::make_shared<ControlFonts>();
  f->base = ControlFonts::Base{row(13), row(14), row(13, 500)};
  f->bar = row(11, 600);
  f->button_sizes = ControlFonts::BySize{row(9), std::nullopt, row(13), row(15)};
  f->field_sizes = ControlFonts::BySize{row(10), std::nullopt, row(13), row(16)};
  return f;
}

TEST(ControlTextStyles, GoldenSetsPerControl) {
  arena::Arena a;
  install_session_styles(a, arena::StyleSession{.fonts = fonts_with_sizes()});
  ASSERT_TRUE(a.control_text_records);
  ASSERT_EQ(a.control_text_records->size(), 18u);
  const std::string field =
      "font_size: {}; font_weight: {}; font_style: normal; font_family: 65535; text_align: {}; "
      "line_height: normal; letter_spacing: 0; text_color: {}; text_transform: none; "
      "text_shadow: (list); text_indent: 0; font_stretch: 100; "
      "font_variation_settings: (list); font_optical_sizing: auto";
  std::string field_text_color, button_text_color;
  style::write_style_value(style::computed_property_value(
                               (*a.control_text_records)[0]->style, prop::text_color),
                           field_text_color);
  style::write_style_value(style::computed_property_value(
                               (*a.control_text_records)[6]->style, prop::text_color),
                           button_text_color);
  auto fieldish = [&](int size, int weight) {
    return fmt::format(fmt::runtime(field), size, weight, "start", field_text_color);
  };
  auto buttonish = [&](int size, int weight, bool transform) {
    std::string s = "font_size: " + std::to_string(size) + "; font_weight: " + std::to_string(weight) +
                    "; font_style: normal; font_family: 65535; text_align: center; "
                    "line_height: normal; letter_spacing: 0; text_color: " + button_text_color +
                    "; white_space: normal; ";
    if (transform) s += "text_transform: none; ";
    return s + "text_shadow: (list); text_indent: 0; font_stretch: 100; "
               "font_variation_settings: (list); font_optical_sizing: auto";
  };
  // The absent "small" rows fall back: fields to the field font, buttons to
  // the base button font.
  const std::string want[18] = {
      fieldish(13, 400), fieldish(10, 400), fieldish(13, 400), fieldish(13, 400), fieldish(16, 400),
      fieldish(14, 400), buttonish(9, 400, true), buttonish(13, 500, true),
      buttonish(13, 400, true), buttonish(15, 400, true), buttonish(9, 400, false),
      buttonish(13, 500, false), buttonish(13, 400, false), buttonish(15, 400, false), "font_size: 10", "font_size: 13", "font_size: 13", "font_size: 16",
  };
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(declared_text(*(*a.control_text_records)[static_cast<std::size_t>(i)]), want[i]) << i;
  ASSERT_TRUE(a.bar_text_record);
  std::string bar = declared_text(*a.bar_text_record);
  EXPECT_EQ(bar.find("text_align"), std::string::npos);
  EXPECT_NE(bar.find("font_size: 11; font_weight: 600"), std::string::npos) << bar;
  EXPECT_NE(bar.find("color_scheme: normal"), std::string::npos) << bar;
}

TEST(ControlTextStyles, AbsentGroupsLeaveNoRecords) {
  arena::Arena a;
  auto f = std::make_shared<ControlFonts>();
  f->base = ControlFonts::Base{row(13), row(14), row(12)};
  install_session_styles(a, arena::StyleSession{.fonts = f});
  ASSERT_TRUE(a.control_text_records);
  // Without size groups every sized index uses the base rows.
  EXPECT_EQ(std::get<float>(style::read_field((*a.control_text_records)[2]->style, prop::font_size)), 13.0f);
  EXPECT_EQ(std::get<float>(style::read_field((*a.control_text_records)[8]->style, prop::font_size)), 12.0f);
  EXPECT_FALSE(a.bar_text_record);
  install_session_styles(a, arena::StyleSession{.fonts = std::make_shared<ControlFonts>()});
  EXPECT_FALSE(a.control_text_records);
}

TEST(ControlTextStyles, FontRowsPerNode) {
  arena::Arena a;
  install_session_styles(a, arena::StyleSession{.fonts = fonts_with_sizes()});
  arena::NodeHandle button = *a.create_node(arena::NodeKind::Control, 1);
  (void)a.set_attribute(button, key::type, arena::AttributeValue::text("button"));
  auto small = std::make_shared<style::StyleRecord>();
  ASSERT_TRUE(style::parse_style_value(*small, prop::control_size, style::StyleInput::text("small")));
  (void)a.set_style(button, small);
  EXPECT_EQ(control_font_row(a, button.slot)->size, 13.0f);  // small row absent: base button
  arena::NodeHandle area = *a.create_node(arena::NodeKind::TextInput, 2);
  (void)a.set_attribute(area, key::semanticTag, arena::AttributeValue::text("textarea"));
  EXPECT_EQ(control_font_row(a, area.slot)->size, 14.0f);
  arena::NodeHandle view = *a.create_node(arena::NodeKind::View, 3);
  EXPECT_FALSE(control_font_row(a, view.slot));
}

}  // namespace
}  // namespace kernel::chrome
