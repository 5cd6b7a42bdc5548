#include <gtest/gtest.h>

#include <string>

#include "kernel/style/parser.h"
#include "kernel/style/text_style.h"

namespace kernel::style {
namespace {

struct Outcome {
  std::string written;  // the read-back value, or the refusal's debug form
  DeclaredValue declared;
};

Outcome parse(PropertyId p, std::string_view text) {
  StyleRecord r;
  auto result = parse_style_value(r, p, StyleInput::text(text));
  Outcome out;
  if (!result) {
    out.written = style_error_debug(result.error());
    return out;
  }
  write_style_value(computed_property_value(r.style, p), out.written);
  if (!r.declarations.empty()) out.declared = r.declarations[0].value;
  return out;
}

std::string expected_text(PropertyId p, std::string_view expected) {
  std::string name;
  write_property_debug_name(p, name);
  return "WrongKind { style: " + name + ", expected: \"" + std::string(expected) + "\" }";
}

TEST(TextStyles, KeywordsAndInterpolation) {
  EXPECT_EQ(parse_text_style_keyword("-loram-Title1"), 1);
  EXPECT_EQ(parse_text_style_keyword("  -loram-title1 "), 1);
  EXPECT_EQ(parse_text_style_keyword("-loram-title-1"), 1);
  EXPECT_EQ(parse_text_style_keyword("-loram-caption-2"), 10);
  EXPECT_FALSE(parse_text_style_keyword("-loram-title--1"));
  EXPECT_FALSE(parse_text_style_keyword("-loram-title"));
  EXPECT_EQ(parse_text_style_keyword("-apple-system-body"), 5);
  EXPECT_FALSE(parse_text_style_keyword("-apple-system-large-title"));
  EXPECT_FALSE(parse_text_style_keyword("-apple-system-callout"));
  EXPECT_EQ(interpolate_text_size(kTextStyles[5].size_ladder, 17), 17);
  EXPECT_EQ(interpolate_text_size(kTextStyles[1].size_ladder, 17), 28);
  EXPECT_EQ(interpolate_text_size(kTextStyles[1].size_ladder, 18), 29);
  EXPECT_EQ(interpolate_text_size(kTextStyles[1].size_ladder, 10), 10.0f * 22 / 13);
  EXPECT_EQ(interpolate_text_size(kTextStyles[1].size_ladder, 60), 60.0f * 58 / 53);
}

TEST(TextStyles, RecordsFollowTheDesignVariant) {
  const StyleRecord* headline = text_style_record(4);
  ASSERT_NE(headline, nullptr);
  StyleValue w = computed_property_value(headline->style, prop::font_weight);
  EXPECT_EQ(w.number, 600);
  EXPECT_EQ(computed_property_value(headline->style, prop::line_height).line_height.tag,
            LineHeight::Normal);
  EXPECT_TRUE(headline->declared.has(prop::font_weight));
  EXPECT_EQ(text_style_record(11), nullptr);
}

TEST(TextStyles, SourcesAlongTheChain) {
  StyleRecord child, parent, root;
  ASSERT_TRUE(parse_style_value(parent, prop::font_size, StyleInput::text("-loram-headline")));
  ASSERT_TRUE(parse_style_value(child, prop::font_size, StyleInput::text("12px")));
  EXPECT_EQ(own_font_size_declaration(parent, std::nullopt).kind, 0);
  EXPECT_EQ(own_font_size_declaration(parent, std::nullopt).style, 4);
  EXPECT_EQ(own_font_size_declaration(parent, std::uint8_t{1}).kind, 1);
  EXPECT_EQ(own_font_size_declaration(child, std::nullopt).kind, 2);
  std::vector<StyleChainLink> chain = {{&child, {}}, {&parent, {}}, {&root, {}}};
  TextStyleSource source = text_style_source(chain, prop::font_weight);
  EXPECT_EQ(source.node, 1u);
  ASSERT_NE(source.record, nullptr);
  EXPECT_EQ(computed_property_value(source.record->style, prop::font_weight).number, 600);
  // A node whose second set holds the property is passed over.
  parent.second.set(prop::font_weight);
  EXPECT_EQ(text_style_source(chain, prop::font_weight).record, nullptr);
  EXPECT_EQ(text_style_source(chain, prop::width).record, nullptr);
}

TEST(RelativeLengths, AcceptedWithTheirKeptForm) {
  Outcome body = parse(prop::font_size, "-loram-body");
  EXPECT_EQ(body.written, "16");
  EXPECT_EQ(body.declared.tag, DeclaredValue::Relative);
  EXPECT_EQ(body.declared.relative, (RelativeLength{RelativeLength::TextStyle, 5, 1}));
  EXPECT_EQ(parse(prop::font_size, "-loram-title1").written, "27");
  EXPECT_EQ(parse(prop::border_width_top, "-loram-hairline").written, "1");
  EXPECT_EQ(parse(prop::letter_spacing, "2em").written, "32");
  EXPECT_EQ(parse(prop::margin_top, "-1rem").written, "-16px");
  Outcome ch = parse(prop::row_gap, "3ch");
  EXPECT_EQ(ch.written, "24");
  EXPECT_TRUE(ch.declared.is_none());
  EXPECT_EQ(parse(prop::line_height, "1lh").written, "16px");
  EXPECT_EQ(parse(prop::row_gap, "0").written, "0");
  EXPECT_EQ(
      parse(prop::line_height, "0").written,
      expected_text(
          prop::line_height,
          "nonnegative finite number, px, rem or em length, or normal (percent unsupported)"));
  EXPECT_EQ(parse(prop::border_spacing, "calc(2px - 6px)").written, "0");
  EXPECT_EQ(parse(prop::width, "-loram-list-row-min-height").written, "51px");
  EXPECT_EQ(parse(prop::font_size, "min(-loram-title1, 20px)").written, "20");
  Outcome vw = parse(prop::row_gap, "calc(10vw)");
  EXPECT_EQ(vw.written, "0");
  EXPECT_EQ(vw.declared.tag, DeclaredValue::Relative);
  Outcome rem_calc = parse(prop::font_size, "calc(1rem + 2px)");
  EXPECT_EQ(rem_calc.written, "18");
  EXPECT_EQ(rem_calc.declared.tag, DeclaredValue::Calc);
}

TEST(RelativeLengths, RefusedWhereTheRowTakesNone) {
  EXPECT_EQ(parse(prop::width, "-loram-headline").written,
            expected_text(prop::width, "a length: a text style is a `font-size`"));
  EXPECT_EQ(parse(prop::line_height, "-loram-hairline").written,
            expected_text(prop::line_height, "a size of text: `-loram-hairline` is a width"));
  EXPECT_EQ(parse(prop::stroke_width, "2em").written,
            expected_text(prop::stroke_width, "px: relative units are not built on this row"));
  EXPECT_EQ(parse(prop::opacity, "2em").written,
            expected_text(prop::opacity, "no length: relative units are lengths"));
  EXPECT_EQ(parse(prop::padding_top, "-1rem").written,
            expected_text(prop::padding_top, "a nonnegative length"));
  EXPECT_EQ(parse(prop::shape_margin, "calc(10px + 5%)").written,
            expected_text(prop::shape_margin,
                          "a length: no percentage is taken here, nor one inside calc(), min(), "
                          "max() or clamp()"));
  EXPECT_EQ(parse(prop::font_size, "calc(env(safe-area-inset-top) + 1px)").written,
            expected_text(prop::font_size,
                          "a length math expression using px, rem, or viewport/container units "
                          "(not %, em, env(), or var())"));
  EXPECT_EQ(parse(prop::hit_slop_top, "10%").written,
            expected_text(prop::hit_slop_top,
                          "a length: no percentage is taken here, nor one inside calc(), min(), "
                          "max() or clamp()"));
}

}  // namespace
}  // namespace kernel::style
