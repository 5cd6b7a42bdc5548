#include <gtest/gtest.h>

#include <limits>

#include <memory>

#include "kernel/chrome/admission.h"
#include "kernel/chrome/grid_template.h"
#include "motion/style/readers.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

namespace prop = kernel::style::prop;
using style::StyleInput;

std::optional<StyleRefusal> check(style::PropertyId p, const StyleInput& in) {
  style::StyleRecord r;
  auto parsed = style::parse_style_value(r, p, in);
  EXPECT_TRUE(parsed.has_value()) << p;
  return check_declared_style(r);
}
StyleRefusal refusal(StyleRefusal::Code c, style::PropertyId p) { return {c, p}; }

// The parser refuses most of these already; the check holds for styles
// that reach a commit by another way, so the fields are written directly.
std::optional<StyleRefusal> with(style::PropertyId p, style::StyleLength l) {
  style::StyleRecord r;
  style::write_field(r.style, p) = l;
  r.declared.set(p);
  return check_declared_style(r);
}
style::StyleLength auto_length() { return style::StyleLength{}; }
style::StyleLength percent_calc() {
  style::CalcNode sum;
  sum.kind = style::CalcNodeKind::Sum;
  sum.children = {style::CalcNode::leaf(10, style::CalcUnit::Percent), style::CalcNode::leaf(4, style::CalcUnit::Px)};
  style::StyleLength l;
  l.tag = style::LengthTag::Calc;
  l.calc = style::intern_calc(sum);
  return l;
}

TEST(Admission, KeywordAutoAndPercentRules) {
  EXPECT_EQ(with(prop::width, style::StyleLength::sizing(3)), refusal(StyleRefusal::KeywordNotAdmitted, prop::width));
  EXPECT_EQ(with(prop::width, style::StyleLength::sizing(0)), std::nullopt);
  EXPECT_EQ(check(prop::width, StyleInput::text("min-content")), std::nullopt);
  EXPECT_EQ(with(prop::width, auto_length()), std::nullopt);
  EXPECT_EQ(with(prop::padding_left, auto_length()), refusal(StyleRefusal::AutoNotAdmitted, prop::padding_left));
  EXPECT_EQ(with(prop::scroll_margin_top, style::StyleLength::percent(10)),
            refusal(StyleRefusal::PercentNotAdmitted, prop::scroll_margin_top));
  EXPECT_EQ(with(prop::scroll_margin_top, percent_calc()),
            refusal(StyleRefusal::PercentNotAdmitted, prop::scroll_margin_top));
  EXPECT_EQ(check(prop::scroll_margin_top, StyleInput::number(4)), std::nullopt);
  EXPECT_EQ(with(prop::rx, auto_length()), std::nullopt);
  EXPECT_EQ(with(prop::r, auto_length()), refusal(StyleRefusal::AutoNotAdmitted, prop::r));
  EXPECT_EQ(with(prop::padding_left, style::StyleLength::percent(5)), std::nullopt);
  EXPECT_EQ(with(prop::column_width, style::StyleLength::percent(5)),
            refusal(StyleRefusal::PercentNotAdmitted, prop::column_width));
  EXPECT_EQ(with(prop::margin_top, style::StyleLength::sizing(1)),
            refusal(StyleRefusal::KeywordNotAdmitted, prop::margin_top));
  // Auto is checked before percent and keyword.
  EXPECT_EQ(with(prop::keyboard_dismiss_padding, auto_length()),
            refusal(StyleRefusal::AutoNotAdmitted, prop::keyboard_dismiss_padding));
}

TEST(Admission, LineHeights) {
  auto height = [](float v) {
    style::StyleRecord r;
    style::write_field(r.style, prop::line_height) = style::LineHeight{style::LineHeight::Multiplier, v, v};
    r.declared.set(prop::line_height);
    return check_declared_style(r);
  };
  EXPECT_EQ(height(-1), refusal(StyleRefusal::InvalidLineHeight, prop::line_height));
  EXPECT_EQ(height(-0.0f), std::nullopt);
  EXPECT_EQ(height(1.5f), std::nullopt);
  EXPECT_EQ(check(prop::line_height, StyleInput::number(1.5)), std::nullopt);
  // A 64-bit value that a 32-bit float does not hold.
  style::StyleRecord r;
  style::write_field(r.style, prop::line_height) = style::LineHeight{style::LineHeight::Multiplier, 0.1f, 0.1};
  r.declared.set(prop::line_height);
  EXPECT_EQ(check_declared_style(r), refusal(StyleRefusal::InvalidLineHeight, prop::line_height));
}

TEST(Admission, NonFiniteComesFirst) {
  style::StyleRecord r;
  // A later property that would be refused by its rule...
  style::write_field(r.style, prop::padding_left) = style::StyleLength{};
  r.declared.set(prop::padding_left);
  // ...and an infinite opacity: the finite scan runs first.
  style::write_field(r.style, prop::opacity) = std::numeric_limits<float>::infinity();
  r.declared.set(prop::opacity);
  EXPECT_EQ(check_declared_style(r), refusal(StyleRefusal::NonFiniteStyle, prop::opacity));
  style::write_field(r.style, prop::opacity) = 0.5f;
  EXPECT_EQ(check_declared_style(r), refusal(StyleRefusal::AutoNotAdmitted, prop::padding_left));
  // An undeclared property is not read.
  r = {};
  style::write_field(r.style, prop::opacity) = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(check_declared_style(r), std::nullopt);
}

TEST(Admission, NonFiniteLengthsAndThickness) {
  style::StyleRecord r;
  style::write_field(r.style, prop::margin_top) = style::StyleLength::px(std::numeric_limits<float>::infinity());
  r.declared.set(prop::margin_top);
  EXPECT_EQ(check_declared_style(r), refusal(StyleRefusal::NonFiniteStyle, prop::margin_top));
  r = {};
  style::write_field(r.style, prop::text_decoration_thickness) =
      style::DecorationThickness{style::DecorationThickness::Px, -2};
  r.declared.set(prop::text_decoration_thickness);
  EXPECT_EQ(check_declared_style(r), refusal(StyleRefusal::NonFiniteStyle, prop::text_decoration_thickness));
}

}  // namespace
}  // namespace kernel::chrome

namespace kernel::chrome {
namespace {

GridLine gl(GridLine::Kind k, int n, std::string name = "") {
  return GridLine{k, static_cast<std::uint16_t>(n), std::move(name)};
}

TEST(Admission, GridPlacementsAndLineNames) {
  EXPECT_FALSE(grid_line_name_admitted("Span"));
  EXPECT_FALSE(grid_line_name_admitted("AUTO"));
  EXPECT_FALSE(grid_line_name_admitted("revert-layer"));
  EXPECT_TRUE(grid_line_name_admitted("spanner"));
  EXPECT_FALSE(grid_placement_admitted({gl(GridLine::Line, 0), {}}));
  EXPECT_TRUE(grid_placement_admitted({gl(GridLine::Line, -10000), {}}));
  EXPECT_FALSE(grid_placement_admitted({gl(GridLine::Line, 10001), {}}));
  EXPECT_TRUE(grid_placement_admitted({gl(GridLine::Span, 10000), {}}));
  EXPECT_FALSE(grid_placement_admitted({gl(GridLine::Span, 10001), {}}));
  EXPECT_FALSE(grid_placement_admitted({gl(GridLine::Span, 0), {}}));
  EXPECT_TRUE(grid_placement_admitted({gl(GridLine::Named, 0, "a"), gl(GridLine::NamedSpan, 0, "b")}));
  EXPECT_FALSE(grid_placement_admitted({{}, gl(GridLine::NamedSpan, 2, "span")}));
  EXPECT_FALSE(grid_placement_admitted({gl(GridLine::Named, -10001, "a"), {}}));
}

}  // namespace
}  // namespace kernel::chrome

namespace kernel::chrome {
namespace {

style::StyleRecord with_transitions(motion::TransitionList list, style::PropertyId p) {
  style::StyleRecord r;
  style::ExternalValue v;
  v.value = std::make_shared<motion::style::TransitionListStyleValue>(std::move(list));
  v.text = "test";
  style::write_field(r.style, p) = v;
  r.declared.set(p);
  return r;
}

TEST(Admission, TransitionListsGoToTheMotionEngine) {
  motion::TransitionSpec ok;
  ok.property = 3;
  ok.duration = 0.5;
  EXPECT_EQ(check_declared_style(with_transitions({ok}, prop::transition)), std::nullopt);
  EXPECT_EQ(check_declared_style(with_transitions({}, prop::press_transition)), std::nullopt);
  motion::TransitionSpec negative = ok;
  negative.duration = -1;
  auto r = check_declared_style(with_transitions({negative}, prop::layout_transition));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, StyleRefusal::InvalidTransition);
  EXPECT_EQ(r->property, prop::layout_transition);
  ASSERT_TRUE(r->transition_error);
  EXPECT_EQ(r->transition_error->kind, motion::TransitionValueError::Kind::NegativeDuration);
  motion::TransitionSpec nan = ok;
  nan.delay = std::numeric_limits<double>::quiet_NaN();
  auto n = check_declared_style(with_transitions({nan}, prop::transition));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->code, StyleRefusal::NonFiniteStyle);
}

TEST(Admission, AnimationListsGoToTheMotionEngine) {
  motion::AnimationSpec a;
  a.name = "spin";
  a.duration = 1;
  style::StyleRecord r;
  style::ExternalValue v;
  v.value = std::make_shared<motion::style::AnimationListStyleValue>(motion::AnimationList{a});
  style::write_field(r.style, prop::animation) = v;
  r.declared.set(prop::animation);
  EXPECT_EQ(check_declared_style(r), std::nullopt);
  a.iteration_count = -2;
  v.value = std::make_shared<motion::style::AnimationListStyleValue>(motion::AnimationList{a});
  style::write_field(r.style, prop::animation) = v;
  auto refusal = check_declared_style(r);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, StyleRefusal::InvalidAnimation);
  ASSERT_TRUE(refusal->animation_error);
  EXPECT_EQ(refusal->animation_error->error, motion::MotionValueError::NegativeCount);
}

// Templates read by the style parser once the reader is installed, then
// checked: structure and sizes refused as InvalidGridTrack, numbers beyond
// range as NonFiniteStyle.
TEST(Admission, GridTemplatesThroughTheParser) {
  install_grid_template_reader();
  using R = std::optional<StyleRefusal>;
  struct Case {
    std::string_view text;
    R expected;
  };
  const R invalid = refusal(StyleRefusal::InvalidGridTrack, prop::grid_template_columns);
  const Case cases[] = {
      {"none", std::nullopt},
      {"[only]", invalid},  // every track gone, yet not "none"
      {"100px repeat(2, 1fr) minmax(10%, max-content)", std::nullopt},
      {"repeat(5000, 1px 1px)", std::nullopt},
      {"repeat(5001, 1px 1px)", invalid},
      {"repeat(99999999999, 1px)", invalid},  // a count past 32 bits stays past the limit
      {"repeat(auto-fill, 10px) repeat(auto-fit, 10px)", invalid},
      {"repeat(auto-fill, 10px) 1fr", invalid},  // an automatic repetition needs fixed sizes
      {"repeat(auto-fill, minmax(10px, 1fr))", std::nullopt},
      {"repeat(0, 1px)", invalid},
      {"[Span] 1px", invalid},
      {"[AUTO] 1px", invalid},
      {"[spanner] 1px", std::nullopt},
      {"-1px", invalid},
      {"calc(10cqw + 1px)", invalid},
      {"1e39px", refusal(StyleRefusal::NonFiniteStyle, prop::grid_template_columns)},
  };
  for (const Case& c : cases) EXPECT_EQ(check(prop::grid_template_columns, StyleInput::text(c.text)), c.expected) << c.text;
  // The text reads back as written, and a text outside the grammar is a
  // parse error, never a stored value.
  style::StyleRecord r;
  ASSERT_TRUE(style::parse_style_value(r, prop::grid_template_rows, StyleInput::text("[a] 1fr [b]")));
  const auto& stored = std::get<style::ExternalValue>(style::read_field(r.style, prop::grid_template_rows));
  EXPECT_EQ(stored.text, "[a] 1fr [b]");
  EXPECT_FALSE(style::parse_style_value(r, prop::grid_template_rows, StyleInput::text("1fr (")));
}

}  // namespace
}  // namespace kernel::chrome
