#include "runner/settlement/conformance.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/conform/conform_cache.h"
#include "runner/declared/nonconformance.h"
#include "runner/resources/resource_table.h"

namespace runner {
namespace {

using plan::Value;

struct Fixture {
  plan::Plan plan;
  std::uint32_t feed_type = 0;
};

// Two declared resources: "count" (a number) and "feed" (a list of numbers).
Fixture make_plan() {
  plan::testing::PlanBuilder b;
  Fixture f;
  auto num = b.number_type();
  f.feed_type = b.list_type(num);
  plan::ResourceRow count{};
  count.name = b.str("count");
  count.ty = num;
  b.add(count);
  plan::ResourceRow feed{};
  feed.name = b.str("feed");
  feed.ty = f.feed_type;
  b.add(feed);
  f.plan = b.build();
  return f;
}

ResourceTable rows_with_member_of(std::uint32_t family) {
  std::vector<ResourceRow> rows(2);
  ResourceRow member;
  member.family_member = FamilyMemberSource{};
  member.family_member->family_row = family;
  rows.push_back(member);
  return ResourceTable(std::move(rows));
}

TEST(ResourceConformance, DeclaredRowsAreCheckedAgainstTheirOwnType) {
  auto f = make_plan();
  ConformCache cache;
  ResourceTable rows = rows_with_member_of(1);
  EXPECT_TRUE(check_resource_conformance(f.plan, cache, rows, 0, Value::number(3)));
  auto refused = check_resource_conformance(f.plan, cache, rows, 0, Value::boolean(true));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), RunnerError::Kind::Shape);
  EXPECT_EQ(refused.error().texts().at(0), "count");
  EXPECT_EQ(refused.error().texts().at(1), describe_nonconformance(f.plan, Value::boolean(true), f.plan.resources[0].ty));
  EXPECT_FALSE(refused.error().texts().at(1).empty());
}

TEST(ResourceConformance, AMemberRowUsesItsFamilysDeclarationAndName) {
  auto f = make_plan();
  ConformCache cache;
  ResourceTable rows = rows_with_member_of(1);
  Value list = plan::list_value({Value::number(1), Value::number(2)});
  EXPECT_TRUE(check_resource_conformance(f.plan, cache, rows, 2, list));
  auto refused = check_resource_conformance(f.plan, cache, rows, 2, Value::number(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texts().at(0), "feed");
  EXPECT_EQ(refused.error().texts().at(1), describe_nonconformance(f.plan, Value::number(1), f.feed_type));
}

TEST(ResourceConformance, ARowWithItsOwnDeclarationIsCheckedAgainstThatCopy) {
  auto f = make_plan();
  ConformCache cache;
  ResourceTable rows = rows_with_member_of(1);
  // The member's own copy declares a number under its own name.
  plan::ResourceRow own = f.plan.resources[0];
  own.name = f.plan.resources[0].name;
  rows.row_for_change(2).inline_plan_row = own;
  EXPECT_TRUE(check_resource_conformance(f.plan, cache, rows, 2, Value::number(1)));
  auto refused = check_resource_conformance(f.plan, cache, rows, 2, plan::list_value({Value::number(1)}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().texts().at(0), "count");
}

TEST(ResourceConformance, ACheckChangesNothingInTheTable) {
  auto f = make_plan();
  ConformCache cache;
  ResourceTable rows = rows_with_member_of(1);
  std::string before;
  rows.dump(before);
  (void)check_resource_conformance(f.plan, cache, rows, 1, Value::number(1));
  std::string after;
  rows.dump(after);
  EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace runner
