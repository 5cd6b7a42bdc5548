#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kernel/arena/plain_text.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"

namespace kernel::arena {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

std::shared_ptr<style::StyleRecord> record(
    std::initializer_list<std::pair<style::PropertyId, const char*>> decls) {
  auto r = std::make_shared<style::StyleRecord>();
  for (auto [p, text] : decls) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    auto input = *end == 0 && end != text ? style::StyleInput::number(number) : style::StyleInput::text(text);
    EXPECT_TRUE(style::parse_style_value(*r, p, input).has_value()) << text;
  }
  return r;
}

std::string collapsed(std::vector<std::string> pieces, std::uint8_t ws) {
  auto c = collapse_white_space(pieces, ws);
  if (!c) {
    std::string all;
    for (auto& p : pieces) all += p;
    return all;
  }
  std::string all;
  for (auto& p : c->pieces) all += p;
  return all;
}

TEST(WhiteSpaceCollapse, Rules) {
  EXPECT_EQ(collapsed({"Hello", " world"}, 0), "Hello world");
  EXPECT_EQ(collapsed({"a  ", " b"}, 0), "a b");
  EXPECT_EQ(collapsed({"  lead", " trail  "}, 0), "lead trail");
  EXPECT_EQ(collapsed({"one \n two"}, 3), "one\ntwo");
  EXPECT_EQ(collapsed({"word\n\xE2\x80\x8Bword"}, 0), "word\xE2\x80\x8Bword");
  EXPECT_EQ(collapsed({"word\nword"}, 0), "word word");
  EXPECT_FALSE(collapse_white_space({"  keep  "}, 4));
  EXPECT_FALSE(collapse_white_space({"  keep  "}, 1));
  EXPECT_FALSE(collapse_white_space({"fine text"}, 0));
  auto c = collapse_white_space({"a   b"}, 0);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->removals.size(), 1u);
  EXPECT_EQ(c->removals[0], (CollapseRemoval{2, 2, 2}));
}

struct Doc {
  Arena a;
  std::uint32_t next = 1;
  NodeHandle add(NodeKind k, std::optional<std::string> text = std::nullopt,
                 std::shared_ptr<style::StyleRecord> s = nullptr) {
    NodeHandle h = *a.create_node(k, next++);
    if (text) (void)a.set_attribute(h, key::text, AttributeValue::text(*text));
    if (s) {
      (void)a.set_style(h, s);
    }
    return h;
  }
};

TEST(PlainText, ImagesLabelsAndHiddenParts) {
  Doc d;
  NodeHandle p = d.add(NodeKind::Text);
  NodeHandle go = d.add(NodeKind::Text, "Go "), img = d.add(NodeKind::Image), now = d.add(NodeKind::Text, " now");
  (void)d.a.set_attribute(img, key::accessibilityLabel, AttributeValue::text("logo"));
  (void)d.a.set_children(p, {go, img, now});
  EXPECT_EQ(paragraph_text(d.a, p.slot), "Go logo now");
  (void)d.a.set_style(img, record({{prop::visibility, "hidden"}}));
  EXPECT_EQ(paragraph_text(d.a, p.slot), "Go now");

  NodeHandle q = d.add(NodeKind::Text);
  NodeHandle shown = d.add(NodeKind::Text, "seen"), span = d.add(NodeKind::Text), secret = d.add(NodeKind::Text, " hidden");
  (void)d.a.set_attribute(span, key::accessibilityElementsHidden, AttributeValue::boolean(true));
  (void)d.a.set_children(q, {shown, span});
  (void)d.a.set_children(span, {secret});
  EXPECT_EQ(paragraph_text(d.a, q.slot), "seen hidden");
  EXPECT_EQ(paragraph_accessible_text(d.a, q.slot), "seen");

  NodeHandle blank = d.add(NodeKind::View);
  (void)d.a.set_attribute(blank, key::accessibilityLabel, AttributeValue::text("   "));
  EXPECT_FALSE(accessibility_label_text(d.a, blank.slot));
}

TEST(ButtonContents, TitlesSymbolsAndBadges) {
  Doc d;
  EXPECT_FALSE(button_content(d.a, d.add(NodeKind::View).slot));
  NodeHandle checkbox = d.add(NodeKind::Control);
  (void)d.a.set_attribute(checkbox, key::type, AttributeValue::text("checkbox"));
  EXPECT_FALSE(button_content(d.a, checkbox.slot));

  NodeHandle b = d.add(NodeKind::Pressable);
  NodeHandle star = d.add(NodeKind::Image), save = d.add(NodeKind::Text, "Save");
  (void)d.a.set_attribute(star, key::imageSource, AttributeValue::text("symbol:star"));
  (void)d.a.set_children(b, {star, save});
  auto c = button_content(d.a, b.slot);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->symbol, "star");
  EXPECT_EQ(c->title, "Save");
  EXPECT_TRUE(c->leading);
  EXPECT_EQ(c->placement, 0);
  EXPECT_TRUE(c->fits);

  NodeHandle three = d.add(NodeKind::Pressable);
  NodeHandle t1 = d.add(NodeKind::Text, "One"), t2 = d.add(NodeKind::Text, "Two"), t3 = d.add(NodeKind::Text, "   ");
  (void)d.a.set_children(three, {t1, t2, t3});
  auto c3 = button_content(d.a, three.slot);
  EXPECT_EQ(c3->subtitle, "Two");
  EXPECT_FALSE(c3->fits);

  NodeHandle tab = d.add(NodeKind::Pressable);
  (void)d.a.set_attribute(tab, key::accessibilityRole, AttributeValue::text("tab"));
  (void)d.a.set_attribute(tab, key::accessibilityControls, AttributeValue::text("panel"));
  NodeHandle title = d.add(NodeKind::Text, "Inbox");
  NodeHandle badge = d.add(NodeKind::View, std::nullopt, record({{prop::background_color, "red"}}));
  NodeHandle count = d.add(NodeKind::Text, "3");
  (void)d.a.set_children(tab, {title, badge});
  (void)d.a.set_children(badge, {count});
  auto ct = button_content(d.a, tab.slot);
  ASSERT_TRUE(ct && ct->item_badge);
  EXPECT_EQ(ct->badge, "3");
  NodeHandle badge2 = d.add(NodeKind::View, std::nullopt, record({{prop::background_color, "red"}}));
  (void)d.a.set_children(tab, {title, badge, badge2});
  EXPECT_FALSE(button_content(d.a, tab.slot)->item_badge);
}

}  // namespace
}  // namespace kernel::arena
