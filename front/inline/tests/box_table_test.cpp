#include "front/inline/box_table.h"

#include <gtest/gtest.h>

namespace front::inline_text {
namespace {

std::shared_ptr<InlineBackground> background(std::uint32_t box, double alpha = 255) {
  auto bg = std::make_shared<InlineBackground>();
  bg->color = {10, 20, 30, alpha};
  bg->box = box;
  bg->ascent = 12;
  bg->descent = 4;
  return bg;
}

TEST(BoxTable, DepthsExtentsAndTheNeedForBoxes) {
  BoxTable table;
  auto outer = background(1);
  auto hidden = background(2, 0);  // transparent, no border: no box, but a depth
  auto inner = background(3);
  inner->outer = {hidden, outer};
  auto created = collect_inline_boxes(*inner, {4, 3}, table);
  EXPECT_EQ(created, (std::vector<std::int64_t>{0, 1}));
  ASSERT_EQ(table.boxes.size(), 2u);
  EXPECT_EQ(table.boxes[0].id, 1u);
  EXPECT_EQ(table.boxes[0].depth, 0);
  EXPECT_EQ(table.boxes[1].id, 3u);
  EXPECT_EQ(table.boxes[1].depth, 2);
  EXPECT_TRUE(table.needs_boxes);  // nested backgrounds

  // A second range widens the extent; an empty one leaves it.
  EXPECT_TRUE(collect_inline_boxes(*outer, {9, 2}, table).empty());
  EXPECT_EQ(table.boxes[0].extent, (platform::text::TextRange{4, 7}));
  collect_inline_boxes(*outer, {20, 0}, table);
  EXPECT_EQ(table.boxes[0].extent, (platform::text::TextRange{4, 7}));

  BoxTable plain;
  collect_inline_boxes(*background(5), {0, 2}, plain);
  EXPECT_FALSE(plain.needs_boxes);
  auto padded = background(6);
  padded->reach = {0, 2, 0, 0};
  collect_inline_boxes(*padded, {2, 2}, plain);
  EXPECT_TRUE(plain.needs_boxes);
}

TEST(BoxTable, EqualityAndHashOfBackgrounds) {
  auto a = background(1), b = background(1);
  b->outer = {background(2)};
  EXPECT_FALSE(*a == *b);
  EXPECT_EQ(a->hash(), b->hash());
  auto copy = a->with_boxes(nullptr);
  EXPECT_EQ(copy->box, 0u);
  EXPECT_EQ(copy->color, a->color);
}

TEST(AttachInlineBoxes, PlainSpansGetNoList) {
  std::u16string text = u"abcd";
  auto r = attach_inline_boxes(text, {{{0, 2}, background(1)}, {{2, 2}, nullptr}}, {}, false, false, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->boxes);
  ASSERT_EQ(r->backgrounds.size(), 2u);
  EXPECT_EQ(r->backgrounds[0].background->box, 0u);
  EXPECT_FALSE(r->backgrounds[1].background);
  EXPECT_FALSE(attach_inline_boxes(text, {{{0, 2}, background(0)}}, {}, false, false, false).has_value());
}

TEST(AttachInlineBoxes, OneBoxOverTwoRunsAndEmptyElements) {
  std::u16string text = u"ab\U0001F600cd";  // the emoji is UTF-16 2..3
  auto bg = background(7);
  bg->radii.assign(4, core::InlineRadius{3, 0, nullptr});
  auto small = background(7);  // the same box in another font
  small->ascent = 9;
  auto e1 = background(8), e2 = background(9);
  e1->reach = {4, 6, 0, 0};
  auto r = attach_inline_boxes(text, {{{0, 2}, bg}, {{2, 2}, small}},
                               {{4, e1, 1}, {4, e2, 2}, {0, e1, 0}}, false, false, true);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->boxes);
  EXPECT_TRUE(r->boxes->rtl);
  ASSERT_EQ(r->boxes->boxes.size(), 3u);  // nothing for the element at offset 0
  EXPECT_EQ(r->boxes->boxes[0].extent, (platform::text::TextRange{0, 4}));
  EXPECT_EQ(r->backgrounds[0].background->boxes, r->boxes);
  EXPECT_EQ(r->backgrounds[1].background->boxes, r->boxes);
  EXPECT_EQ(r->backgrounds[1].background->ascent, 9);
  // Both empty elements at offset 4 sit on the emoji before them, whole.
  ASSERT_EQ(r->empty_boxes.size(), 1u);
  EXPECT_EQ(r->empty_boxes[0].first, (platform::text::TextRange{2, 2}));
  ASSERT_EQ(r->empty_boxes[0].second.size(), 2u);
  EXPECT_EQ(r->empty_boxes[0].second[0].boxes, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(r->empty_boxes[0].second[1].past, 2);
}

TEST(HostColors, FromComponents) {
  EXPECT_EQ(color_from_components({255, 0, 0, 255}), (HostColor{HostColor::Space::srgb, 1, 0, 0, 1}));
  EXPECT_EQ(color_from_components({255, 0, 0, 255, 1, 1.2, 0.1, 0, 1}),
            (HostColor{HostColor::Space::extended_display_p3, 1.2, 0.1, 0, 1}));
  EXPECT_EQ(color_from_components({255, 0, 0, 255, 7, 1.2, 0.1, 0, 1}), (HostColor{HostColor::Space::srgb, 1, 0, 0, 1}));
  EXPECT_FALSE(color_from_components({1, 2, 3}).has_value());
}

}  // namespace
}  // namespace front::inline_text
