#include "front/inline/input_limit.h"

#include <gtest/gtest.h>

namespace front::inline_text {
namespace {

namespace limit = text_input_limit;

TEST(TextInputLimit, MaxLengthByTypeAndValue) {
  struct Case {
    Props props;
    std::optional<std::int64_t> limit;
  } cases[] = {
      {{{"maxlength", "5"}}, 5},  // no type is "text"
      {{{"type", "Email"}, {"maxlength", "5"}}, 5},
      {{{"type", "number"}, {"maxlength", "5"}}, std::nullopt},
      {{{"type", "date"}, {"maxlength", "5"}}, std::nullopt},
      {{{"type", "bogus"}, {"maxlength", "5"}}, 5},
      {{{"type", "number"}, {"semanticTag", "textarea"}, {"maxlength", "4"}}, 4},
      {{{"maxlength", "+3"}}, 3},
      {{{"maxlength", "-0"}}, 0},
      {{{"maxlength", "0"}}, 0},
      {{{"maxlength", " 3"}}, std::nullopt},
      {{{"maxlength", "3a"}}, std::nullopt},
      {{{"maxlength", ""}}, std::nullopt},
      {{{"maxlength", "+"}}, std::nullopt},
      {{{"maxlength", "-1"}}, std::nullopt},
      {{{"maxlength", "9223372036854775807"}}, 9223372036854775807},
      {{{"maxlength", "9223372036854775808"}}, std::nullopt},
      {{{"maxlength", "-9223372036854775808"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto it = c.props.find("maxlength");
    EXPECT_EQ(limit::max_length(c.props), c.limit) << (it == c.props.end() ? "-" : it->second);
  }
  EXPECT_EQ(limit::input_type({{"type", "DateTime-Local"}}), "datetime-local");
  EXPECT_EQ(limit::input_types().size(), 22u);
}

TEST(TextInputLimit, EditsAndTruncation) {
  Props five{{"maxlength", "5"}}, zero{{"maxlength", "0"}};
  EXPECT_TRUE(limit::allows(4, {{4, 0, u"a"}}, five));
  EXPECT_FALSE(limit::allows(5, {{5, 0, u"a"}}, five));          // a sixth character
  EXPECT_FALSE(limit::allows(0, {{0, 0, u"abcdefgh"}}, five));   // eight pasted
  EXPECT_TRUE(limit::allows(7, {{0, 2, u"xy"}}, five));          // same length above the limit
  EXPECT_FALSE(limit::allows(7, {{0, 2, u"xyz"}}, five));
  EXPECT_FALSE(limit::allows(0, {{0, 0, u"a"}}, zero));
  EXPECT_TRUE(limit::allows(3, {{0, 1, u""}}, zero));            // deleting is allowed
  EXPECT_TRUE(limit::allows(0, {{0, 0, u"long text"}}, {}));

  EXPECT_EQ(limit::truncated("abcdefgh", five), "abcde");
  Props three{{"maxlength", "3"}};
  EXPECT_EQ(limit::truncated("ab\U0001F600", three), "ab");  // the pair is not split
  EXPECT_EQ(limit::truncated("a\U0001F600", three), "a\U0001F600");
  EXPECT_EQ(limit::truncated("", three), "");
  EXPECT_EQ(limit::truncated("abcdef", {{"type", "number"}, {"maxlength", "3"}}), "abcdef");
}

class Field final : public FormattedField {
 public:
  Props p;
  bool replacing = false;
  const Props& props() const override { return p; }
  bool program_replacing() const override { return replacing; }
};

TEST(TextInputFormatter, RefusesOnlyLengtheningPastTheLimit) {
  auto field = std::make_shared<Field>();
  field->p = {{"maxlength", "5"}};
  TextInputFormatter f(field);
  EXPECT_TRUE(f.is_partial_string_valid(u"abcde", u"abcd"));
  EXPECT_FALSE(f.is_partial_string_valid(u"abcdef", u"abcde"));
  EXPECT_FALSE(f.is_partial_string_valid(u"abcdefgh", u""));
  EXPECT_TRUE(f.is_partial_string_valid(u"abcdef", u"abcdefg"));  // a deletion above the limit
  field->replacing = true;
  EXPECT_TRUE(f.is_partial_string_valid(u"abcdefgh", u""));
  field.reset();
  EXPECT_TRUE(f.is_partial_string_valid(u"abcdefgh", u""));  // the owner is gone
}

class Markup final : public MarkdownEditing {
 public:
  double need = 800;
  double line_width(std::int64_t, const std::u16string&, double, double) const override { return need; }
  bool needs_wide_lines(const std::u16string&, double, double, double width) const override { return need > width; }
};

TEST(TextAreaContainer, WideMarkdownLines) {
  auto markup = std::make_shared<Markup>();
  TextAreaContainer c(600, 400);
  c.set_padding(5);
  EXPECT_TRUE(c.simple_layout());
  // Without text the container stays simple even with markup.
  EXPECT_FALSE(c.set_markup(markup));
  c.set_storage(std::make_shared<const std::u16string>(u"# wide"));
  EXPECT_FALSE(c.simple_layout());
  EXPECT_TRUE(c.set_markup(markup));  // now the simplicity changed
  EXPECT_FALSE(c.last_simple());

  FragmentRect r{0, 0, 600, 20};
  EXPECT_EQ(c.line_fragment(r, 0, false), (FragmentRect{0, 0, 810, 20}));
  EXPECT_EQ(c.line_fragment(r, 0, true), (FragmentRect{-210, 0, 810, 20}));
  EXPECT_EQ(c.line_fragment(r, 6, false), r);  // past the text
  markup->need = 100;
  EXPECT_EQ(c.line_fragment(r, 0, false), r);  // wide enough already

  c.set_size(0, 400);
  EXPECT_TRUE(c.last_simple());
  markup.reset();
  c.set_size(600, 400);
  EXPECT_TRUE(c.simple_layout());
  EXPECT_EQ(c.line_fragment(r, 0, false), r);
}

}  // namespace
}  // namespace front::inline_text
