#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kernel/arena/text_runs.h"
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

struct Para {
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
  std::vector<TextRun> runs(NodeHandle root) {
    std::vector<TextRun> out;
    append_paragraph_runs(a, root.slot, out);
    return out;
  }
};

std::vector<std::string> texts(const std::vector<TextRun>& runs) {
  std::vector<std::string> out;
  for (const TextRun& r : runs) out.emplace_back(r.text.view());
  return out;
}

TEST(TextRuns, OwnTextChildrenAndImages) {
  Para p;
  NodeHandle both = p.add(NodeKind::Text, "own");
  (void)p.a.set_children(both, {p.add(NodeKind::Text, "child")});
  EXPECT_EQ(texts(p.runs(both)), (std::vector<std::string>{"own"}));

  NodeHandle root = p.add(NodeKind::Text);
  NodeHandle a = p.add(NodeKind::Text, "a"), img = p.add(NodeKind::Image), b = p.add(NodeKind::Text, "b");
  NodeHandle hidden = p.add(NodeKind::Text, "no", record({{prop::display, "none"}}));
  NodeHandle span = p.add(NodeKind::Text), nested_img = p.add(NodeKind::Image);
  (void)p.a.set_children(root, {a, img, b, hidden, span});
  (void)p.a.set_children(span, {nested_img});
  auto runs = p.runs(root);
  EXPECT_EQ(texts(runs), (std::vector<std::string>{"a", std::string(kObjectReplacement), "b"}));
  EXPECT_EQ(runs[1].image_vertical_align, 0);
  EXPECT_EQ(runs[0].image_vertical_align, 255);
  std::vector<std::uint32_t> owners;
  collect_run_nodes(p.a, root.slot, owners);
  EXPECT_EQ(owners, (std::vector<std::uint32_t>{a.slot, img.slot, b.slot}));
}

TEST(TextRuns, SoftHyphensTransformsAndMarkdown) {
  Para p;
  NodeHandle none = p.add(NodeKind::Text, "co\xC2\xADop", record({{prop::hyphens, "none"}}));
  EXPECT_EQ(p.runs(none)[0].text.view(), "co\xCD\x8Fop");
  NodeHandle manual = p.add(NodeKind::Text, "co\xC2\xADop");
  auto kept = p.runs(manual);
  EXPECT_TRUE(kept[0].text.borrowed());
  NodeHandle upper = p.add(NodeKind::Text, "shout", record({{prop::text_transform, "uppercase"}}));
  EXPECT_EQ(p.runs(upper)[0].text.view(), "SHOUT");
  NodeHandle md = p.add(NodeKind::Text, "*co\xC2\xADop*", record({{prop::hyphens, "none"}, {prop::text_transform, "uppercase"}}));
  (void)p.a.set_attribute(md, key::markup, AttributeValue::text("markdown"));
  EXPECT_EQ(p.runs(md)[0].text.view(), "*co\xC2\xADop*");
}

TEST(TextRuns, TextInputsSizeTheirRuns) {
  Para p;
  auto content = record({{prop::field_sizing, "content"}});
  NodeHandle area = p.add(NodeKind::TextInput, std::nullopt, content);
  (void)p.a.set_attribute(area, key::semanticTag, AttributeValue::text("textarea"));
  (void)p.a.set_attribute(area, key::value, AttributeValue::text("line\n"));
  EXPECT_EQ(texts(p.runs(area)), (std::vector<std::string>{"line\n", std::string(kZeroWidthSpace)}));
  NodeHandle empty = p.add(NodeKind::TextInput, std::nullopt, content);
  EXPECT_EQ(texts(p.runs(empty)), (std::vector<std::string>{" "}));
  NodeHandle fixed = p.add(NodeKind::TextInput);
  (void)p.a.set_attribute(fixed, key::value, AttributeValue::text("whatever"));
  EXPECT_EQ(texts(p.runs(fixed)), (std::vector<std::string>{std::string(kFieldSizingText)}));
  NodeHandle fixed_area = p.add(NodeKind::TextInput);
  (void)p.a.set_attribute(fixed_area, key::semanticTag, AttributeValue::text("textarea"));
  EXPECT_EQ(p.runs(fixed_area)[0].text.view().size(), 41u);
}

TEST(TextRuns, ClonedSpansAndFitScales) {
  Para p;
  NodeHandle root = p.add(NodeKind::Text);
  NodeHandle span = p.add(NodeKind::Text, std::nullopt,
                          record({{prop::padding_left, "4px"}, {prop::padding_right, "6px"},
                                  {prop::box_decoration_break, "clone"}}));
  NodeHandle r1 = p.add(NodeKind::Text, "1"), r2 = p.add(NodeKind::Text, "2"), r3 = p.add(NodeKind::Text, "3");
  (void)p.a.set_children(root, {span});
  (void)p.a.set_children(span, {r1, r2, r3});
  auto runs = p.runs(root);
  ASSERT_EQ(runs.size(), 3u);
  for (const TextRun& r : runs) {
    EXPECT_EQ(r.clone_start, 4.0f);
    EXPECT_EQ(r.clone_end, 6.0f);
  }
  EXPECT_EQ(runs[0].break_start, 0.0f);
  EXPECT_EQ(runs[1].break_start, 4.0f);
  EXPECT_EQ(runs[2].break_start, 4.0f);
  EXPECT_EQ(runs[0].break_end, 6.0f);
  EXPECT_EQ(runs[2].break_end, 0.0f);
  EXPECT_EQ(runs[0].inline_start, 4.0f);
  EXPECT_EQ(runs[2].inline_end, 6.0f);

  Para f;
  NodeHandle fit = f.add(NodeKind::Text, "x", record({{prop::font_size, "20px"}, {prop::line_height, "24px"}}));
  f.a.fit_scales[fit.slot] = 0.5f;
  auto scaled = f.runs(fit);
  EXPECT_EQ(scaled[0].font_size, 10.0f);
  EXPECT_EQ(scaled[0].line_height.value, 12.0f);
  EXPECT_EQ(paragraph_root_factor(Para{}.a, 0), 1.0f);
}

TEST(TextRuns, WeightsStrongAndBoldText) {
  for (auto [in, out] : {std::pair<std::uint16_t, std::uint16_t>{300, 400}, {500, 700}, {950, 950}, {600, 900}})
    EXPECT_EQ(bolder_weight(in), out) << in;
  for (auto [in, out] : {std::pair<std::uint16_t, std::uint16_t>{400, 600}, {450, 650}, {550, 750},
                         {600, 800}, {700, 900}, {800, 900}, {1000, 1000}, {0, 101}})
    EXPECT_EQ(bold_text_weight(in), out) << in;

  Para p;
  NodeHandle root = p.add(NodeKind::Text, std::nullopt, record({{prop::font_weight, "500"}}));
  NodeHandle strong = p.add(NodeKind::Text, "s");
  (void)p.a.set_attribute(strong, key::semanticTag, AttributeValue::text("strong"));
  NodeHandle own = p.add(NodeKind::Text, "o", record({{prop::font_weight, "300"}}));
  (void)p.a.set_attribute(own, key::semanticTag, AttributeValue::text("strong"));
  (void)p.a.set_children(root, {strong, own});
  auto runs = p.runs(root);
  EXPECT_EQ(runs[0].font_weight, 700);
  EXPECT_EQ(runs[1].font_weight, 300);
  p.a.bold_text = true;
  auto bold = p.runs(root);
  EXPECT_EQ(bold[0].font_weight, 900);  // 700 through the table; family 0 is a text-style family
  EXPECT_EQ(bold[0].bold_text, 1);
}

TEST(TextRuns, InlineEdgesFollowTheParagraphDirection) {
  Para p;
  NodeHandle root = p.add(NodeKind::Text, std::nullopt, record({{prop::direction, "rtl"}}));
  NodeHandle span = p.add(NodeKind::Text, "x", record({{prop::padding_left, "4px"}, {prop::margin_right, "2px"}}));
  (void)p.a.set_children(root, {span});
  EXPECT_EQ(inline_edge_insets(p.a, span.slot), std::pair(2.0f, 4.0f));
  NodeHandle img = p.add(NodeKind::Image, std::nullopt, record({{prop::width, "100px"}, {prop::aspect_ratio, "2"}}));
  (void)p.a.set_children(root, {span, img});
  InlineImageBox box = inline_image_box(p.a, img.slot);
  EXPECT_EQ(box.border_box_height, 50.0f);
  NodeHandle bare = p.add(NodeKind::Image);
  EXPECT_EQ(inline_image_box(p.a, bare.slot).outer_width, 0.0f);
}

}  // namespace
}  // namespace kernel::arena
