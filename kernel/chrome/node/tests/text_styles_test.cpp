#include <gtest/gtest.h>

#include <memory>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/text_styles.h"
#include "kernel/chrome/node/tests/style_records.h"
#include "kernel/style/parser.h"

namespace kernel::chrome {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

TEST(TextStyles, StrongAlignmentWhiteSpaceAndScale) {
  arena::Arena a;
  for (auto [inherited, want] : {std::pair{400, 700}, std::pair{600, 900}, std::pair{950, 950}}) {
    arena::NodeHandle box = *a.create_node(arena::NodeKind::Text, static_cast<std::uint32_t>(a.slot_count() + 1));
    arena::NodeHandle strong = *a.create_node(arena::NodeKind::Text, static_cast<std::uint32_t>(a.slot_count() + 1));
    (void)a.set_style(box, record({{prop::font_weight, style::StyleInput::number(inherited)}}));
    (void)a.set_attribute(strong, key::semanticTag, arena::AttributeValue::text("strong"));
    (void)a.set_children(box, {strong});
    EXPECT_EQ(resolved_text_style(a, strong.slot).text.font_weight, want) << inherited;
  }
  arena::NodeHandle rtl = *a.create_node(arena::NodeKind::Text, 100);
  (void)a.set_style(rtl, record({{prop::direction, style::StyleInput::text("rtl")},
                                 {prop::text_align, style::StyleInput::text("start")}}));
  EXPECT_EQ(paragraph_style(a, rtl.slot, 1).text_align, 2);
  arena::NodeHandle end = *a.create_node(arena::NodeKind::Text, 101);
  (void)a.set_style(end, record({{prop::text_align, style::StyleInput::text("end")}}));
  EXPECT_EQ(paragraph_style(a, end.slot, 1).text_align, 2);

  arena::NodeHandle input = *a.create_node(arena::NodeKind::TextInput, 102);
  (void)a.set_style(input, record({{prop::white_space, style::StyleInput::text("nowrap")}}));
  EXPECT_EQ(paragraph_style(a, input.slot, 1).white_space, 1);
  (void)a.set_style(input, record({{prop::white_space, style::StyleInput::text("pre")}}));
  EXPECT_EQ(paragraph_style(a, input.slot, 1).white_space, 4);

  arena::NodeHandle big = *a.create_node(arena::NodeKind::Text, 103);
  (void)a.set_style(big, record({{prop::font_size, style::StyleInput::text("10px")},
                                 {prop::line_height, style::StyleInput::text("12px")}}));
  ParagraphStyle s = paragraph_style(a, big.slot, 2);
  EXPECT_EQ(s.text.font_size, 20.0f);
  EXPECT_EQ(s.text.line_height.value, 24.0f);
}

TEST(TextStyles, DisplayTextAndSymbolTint) {
  arena::Arena a;
  arena::NodeHandle none = *a.create_node(arena::NodeKind::Text, 1);
  EXPECT_FALSE(display_text(a, none.slot));
  arena::NodeHandle md = *a.create_node(arena::NodeKind::Text, 2);
  (void)a.set_attribute(md, key::text, arena::AttributeValue::text("*x*"));
  (void)a.set_attribute(md, key::markup, arena::AttributeValue::text("markdown"));
  (void)a.set_style(md, record({{prop::text_transform, style::StyleInput::text("uppercase")}}));
  EXPECT_EQ(display_text(a, md.slot)->view(), "*x*");
  arena::NodeHandle soft = *a.create_node(arena::NodeKind::Text, 3);
  (void)a.set_attribute(soft, key::text, arena::AttributeValue::text("co\xC2\xADop"));
  (void)a.set_style(soft, record({{prop::hyphens, style::StyleInput::text("none")}}));
  EXPECT_EQ(display_text(a, soft.slot)->view(), "co\xCD\x8Fop");

  arena::NodeHandle para = *a.create_node(arena::NodeKind::Text, 4);
  arena::NodeHandle r1 = *a.create_node(arena::NodeKind::Text, 5), r2 = *a.create_node(arena::NodeKind::Text, 6);
  (void)a.set_style(para, record({{prop::text_transform, style::StyleInput::text("capitalize")}}));
  (void)a.set_attribute(r1, key::text, arena::AttributeValue::text("fo"));
  (void)a.set_attribute(r2, key::text, arena::AttributeValue::text("o bar"));
  (void)a.set_children(para, {r1, r2});
  EXPECT_EQ(display_text(a, r2.slot)->view(), "o Bar");

  arena::NodeHandle control = *a.create_node(arena::NodeKind::Control, 7);
  arena::NodeHandle symbol = *a.create_node(arena::NodeKind::Image, 8);
  (void)a.set_attribute(symbol, key::imageSource, arena::AttributeValue::text("symbol:star"));
  (void)a.set_children(control, {symbol});
  EXPECT_FALSE(symbol_color_written(a, symbol.slot));
  arena::NodeHandle tinted = *a.create_node(arena::NodeKind::View, 9);
  (void)a.set_style(tinted, record({{prop::text_color, style::StyleInput::text("red")}}));
  (void)a.set_children(tinted, {symbol});
  EXPECT_TRUE(symbol_color_written(a, symbol.slot));
  arena::NodeHandle file = *a.create_node(arena::NodeKind::Image, 10);
  (void)a.set_attribute(file, key::imageSource, arena::AttributeValue::text("pic.png"));
  EXPECT_FALSE(symbol_color_written(a, file.slot));
}

}  // namespace
}  // namespace kernel::chrome
