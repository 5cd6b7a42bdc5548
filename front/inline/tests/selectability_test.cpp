#include "front/inline/selectability.h"

#include <gtest/gtest.h>

namespace front::inline_text {
namespace {

using Range = platform::text::TextRange;

SelectionStep node(std::string user_select = "", std::string tag = "", std::string role = "") {
  SelectionStep s;
  s.user_select = std::move(user_select);
  s.semantic_tag = std::move(tag);
  s.role = std::move(role);
  return s;
}

TEST(Selectability, WalkUpTheViews) {
  SelectionStep text = node(), nav = node("", "nav"), article = node("", "article");
  EXPECT_FALSE(allows_text_selection({text, nav}));
  EXPECT_TRUE(allows_text_selection({text, nav, article}));
  EXPECT_TRUE(allows_text_selection({text, article, nav}));
  EXPECT_FALSE(allows_text_selection({node("none"), article}));
  EXPECT_TRUE(allows_text_selection({text, node("contain"), node("", "", "toolbar")}));
  SelectionStep pressable = node();
  pressable.interactive = true;
  EXPECT_FALSE(allows_text_selection({pressable, article}));
  EXPECT_TRUE(allows_text_selection({node("text"), pressable}));
  SelectionStep other = node("none");
  other.node_view = false;  // not a node view: passed over
  EXPECT_TRUE(allows_text_selection({text, other}));

  ControlFacts facts;
  facts.role = "switch";
  EXPECT_TRUE(is_interactive_for_selection(facts));
  facts.role = "heading";
  EXPECT_FALSE(is_interactive_for_selection(facts));
  facts.kind = "control";
  EXPECT_TRUE(is_interactive_for_selection(facts));
}

TEST(Selectability, SelectAllAncestor) {
  EXPECT_EQ(select_all_ancestor({node(), node("all"), node(), node("all")}), 3u);  // the outermost
  EXPECT_FALSE(select_all_ancestor({node(), node("text")}).has_value());
  // Past a step to a logical parent elsewhere, the unit is the last view
  // before that step.
  SelectionStep popover = node();
  popover.parent_is_superview = false;
  EXPECT_EQ(select_all_ancestor({node(), popover, node("all")}), 1u);
}

TEST(FieldTextEdit, SmallestEditAndMapping) {
  auto e = FieldTextEdit::between(u"abc", u"abXc");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->range, (Range{2, 0}));
  EXPECT_EQ(e->text, u"X");
  EXPECT_EQ(e->selection_span, (Range{2, 0}));
  e = FieldTextEdit::between(u"ab", u"abc");
  EXPECT_EQ(e->range, (Range{2, 0}));
  EXPECT_EQ(e->text, u"c");
  EXPECT_FALSE(FieldTextEdit::between(u"same", u"same").has_value());
  // Two emoji sharing their high surrogate: both units are replaced.
  e = FieldTextEdit::between(u"a\U0001F600", u"a\U0001F601");
  EXPECT_EQ(e->range, (Range{1, 2}));
  EXPECT_EQ(e->text, u"\U0001F601");
  EXPECT_EQ(e->selection_span, (Range{2, 1}));

  // The caret at the end moves by the change; one inside the replaced part
  // goes to the end of the replacement.
  e = FieldTextEdit::between(u"hello world", u"hello there world");
  EXPECT_EQ(e->map(11, 0, false), (Range{17, 0}));
  auto r = FieldTextEdit::between(u"abcdef", u"aXYZf");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->range, (Range{1, 4}));
  EXPECT_EQ(r->map(3, 0, false), (Range{4, 0}));
  EXPECT_EQ(r->map(0, 6, false), (Range{0, 5}));
  EXPECT_EQ(r->map(2, 0, true), (Range{2, 0}));  // not beyond the new end: stays
}

}  // namespace
}  // namespace front::inline_text
