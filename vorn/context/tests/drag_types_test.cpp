#include "vorn/context/drag_types.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

std::set<std::string> collect(DragProperty property, std::string_view text) {
  std::set<std::string> types;
  collect_custom_drag_types(types, property, text);
  return types;
}

TEST(DragTypes, DataTransferTypes) {
  EXPECT_EQ(collect(DragProperty::DataTransferType, "x-loram/card.v-2"), (std::set<std::string>{"x-loram/card.v-2"}));
  EXPECT_TRUE(collect(DragProperty::DataTransferType, "x-loram/Card").empty());
  EXPECT_TRUE(collect(DragProperty::DataTransferType, "x-loram/").empty());
  EXPECT_TRUE(collect(DragProperty::DataTransferType, "x-loram/.card").empty());
  EXPECT_TRUE(collect(DragProperty::DataTransferType, "x-loram/" + std::string(93, 'a')).empty());
  EXPECT_EQ(collect(DragProperty::DataTransferType, "x-loram/" + std::string(92, 'a')).size(), 1u);
  EXPECT_TRUE(collect(DragProperty::Other, "x-loram/card").empty());
}

TEST(DragTypes, DropAcceptLists) {
  EXPECT_EQ(collect(DragProperty::DropAccept, "files,x-loram/card"), (std::set<std::string>{"x-loram/card"}));
  EXPECT_TRUE(collect(DragProperty::DropAccept, "x-loram/card,none").empty());
  EXPECT_EQ(parse_drop_accept("none"), std::set<DropToken>{});
  EXPECT_EQ(parse_drop_accept(" \t\n"), std::set<DropToken>{});
  EXPECT_EQ(parse_drop_accept("x-loram/card,none"), std::nullopt);
  EXPECT_TRUE(collect(DragProperty::DropAccept, "files,,x-loram/card").empty());
  EXPECT_EQ(collect(DragProperty::DropAccept, "image/*,x-loram/card"), (std::set<std::string>{"x-loram/card"}));
  EXPECT_TRUE(collect(DragProperty::DropAccept, "imgae/*,x-loram/card").empty());
  EXPECT_TRUE(collect(DragProperty::DropAccept, "x-loram/a, x-loram/b").empty());
  EXPECT_EQ(collect(DragProperty::DropAccept, "x-loram/a,x-loram/b,x-loram/a"),
            (std::set<std::string>{"x-loram/a", "x-loram/b"}));
}

TEST(DragTypes, TokenForms) {
  auto tokens = parse_drop_accept("text/plain,text/uri-list,files,image/*,image/svg+xml,.tar.gz,.c++,x-loram/x,files");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->size(), 8u);
  EXPECT_TRUE(tokens->contains(DropToken{DropTokenKind::MediaWildcard, "image"}));
  EXPECT_FALSE(parse_drop_accept(".tar."));
  EXPECT_FALSE(parse_drop_accept("."));
  EXPECT_TRUE(parse_drop_accept("." + std::string(15, 'a')));
  EXPECT_FALSE(parse_drop_accept("." + std::string(16, 'a')));
  EXPECT_FALSE(parse_drop_accept("Image/png"));
  EXPECT_FALSE(parse_drop_accept("image/PNG"));
  EXPECT_FALSE(parse_drop_accept("image/-png"));
  EXPECT_FALSE(parse_drop_accept("text/"));
  EXPECT_TRUE(parse_drop_accept("application/vnd.ms-excel"));
}

TEST(DragTypes, OneSetForBothProperties) {
  std::set<std::string> types;
  collect_custom_drag_types(types, DragProperty::DataTransferType, "x-loram/card");
  collect_custom_drag_types(types, DragProperty::DropAccept, "x-loram/card,x-loram/note");
  collect_custom_drag_types(types, DragProperty::DataTransferType, "x-loram/card");
  EXPECT_EQ(types, (std::set<std::string>{"x-loram/card", "x-loram/note"}));
}

}  // namespace
}  // namespace vorn
