#include "front/kit/reorder_accessibility.h"

#include <gtest/gtest.h>

namespace front::kit::reorder_accessibility {
namespace {

TEST(ReorderAccessibility, Containers) {
  struct Case {
    std::string kind;
    Props props;
    bool expected;
  };
  const std::vector<Case> cases{
      {"view", {{"reorderFor", "items"}}, true},
      {"view", {{"reorderFor", ""}}, false},
      {"view", {}, false},
      {"text", {{"reorderFor", "items"}}, false},
      {"view", {{"reorderFor", "items"}, {"accessibilityRole", "button"}}, false},
      {"view", {{"reorderFor", "items"}, {"semanticTag", "li"}}, false},
      {"view", {{"reorderFor", "items"}, {"semanticTag", "section"}}, true},
      {"view", {{"reorderFor", "items"}, {"semanticTag", "article"}}, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(is_reorder_container(cases[i].kind, cases[i].props), cases[i].expected) << i;
}

TEST(ReorderAccessibility, SelectedAttribute) {
  Props selected{{"accessibilitySelected", "true"}};
  Props unselected{{"accessibilitySelected", "false"}};
  std::vector<std::string> base{"AXRole"};
  EXPECT_EQ(attribute_names(base, true, selected), (std::vector<std::string>{"AXRole", "AXSelected"}));
  EXPECT_EQ(attribute_names({"AXSelected"}, true, selected), std::vector<std::string>{"AXSelected"});
  EXPECT_EQ(attribute_names(base, true, unselected), base);
  EXPECT_EQ(attribute_names(base, false, selected), base);
  EXPECT_FALSE(is_selected(unselected));
  EXPECT_FALSE(is_selected({}));
}

TEST(ReorderAccessibility, CustomActions) {
  using Actions = std::optional<std::vector<std::string>>;
  EXPECT_EQ(custom_actions<std::string>(Actions{{"mine"}}, std::nullopt), (Actions{{"mine"}}));
  EXPECT_EQ(custom_actions<std::string>(Actions{{"mine"}}, Actions{{"up", "down"}}), (Actions{{"up", "down"}}));
  EXPECT_EQ(custom_actions<std::string>(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(custom_actions<std::string>(Actions{std::vector<std::string>{}}, std::nullopt),
            Actions{std::vector<std::string>{}});
}

}  // namespace
}  // namespace front::kit::reorder_accessibility
