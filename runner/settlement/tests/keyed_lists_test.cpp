#include "runner/settlement/keyed_lists.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using plan::Value;
using Rows = std::vector<std::optional<std::uint32_t>>;

TEST(KeyedLists, KeyTextsKeepKindsApart) {
  EXPECT_EQ(key_text(Value::number(1)), "n:1");
  EXPECT_EQ(key_text(Value::inline_text("1")), "s:1");
  EXPECT_EQ(key_text(Value::boolean(true)), "b:true");
  EXPECT_EQ(key_text(Value::inline_text("true")), "s:true");
  EXPECT_EQ(key_text(Value::number(0.5)), "n:0.5");
  EXPECT_EQ(key_text(Value::number(1e21)), "n:1e+21");
  EXPECT_FALSE(key_text(Value::none()));
  EXPECT_FALSE(key_text(plan::list_value({})));
  EXPECT_FALSE(key_text(plan::record_value({Value::number(1)})));
}

std::vector<KeyedMember> members() {
  return {{7, "s:c", false, false}, {5, "s:a", false, false}, {6, "s:b", false, false}};
}

TEST(KeyedLists, ReorderingKeepsEveryRow) {
  auto m = match_keyed_members("items", members(), {"s:c", "s:a", "s:b"});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->rows, (Rows{7, 5, 6}));
  EXPECT_TRUE(m->dropped.empty());
  EXPECT_TRUE(m->taken_free.empty());
}

TEST(KeyedLists, RemovingOneDropsOnlyItsRowAndNewKeysTakeFreeRowsFirst) {
  auto all = members();
  all.push_back({9, "s:old", true, false});  // free
  all.push_back({8, "s:busy", true, true});  // dropped but in flight: not free
  auto m = match_keyed_members("items", all, {"s:a", "s:c", "s:new", "s:newer"});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->rows, (Rows{5, 7, 9, std::nullopt}));
  EXPECT_EQ(m->taken_free, (std::vector<std::uint32_t>{9}));
  EXPECT_EQ(m->dropped, (std::vector<std::uint32_t>{6}));
}

TEST(KeyedLists, TwoElementsWithOneKeyAreRefused) {
  auto m = match_keyed_members("items", members(), {"s:a", "n:1", "s:a"});
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind, SettleError::Kind::DuplicateKey);
  EXPECT_EQ(settle_error_text(m.error()), R"(DuplicateKey(resource: "items", key: "s:a"))");
}

}  // namespace
}  // namespace runner
