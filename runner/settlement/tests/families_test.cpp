#include "runner/settlement/families.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/fault.h"

namespace runner {
namespace {

using plan::Value;

std::shared_ptr<const SharedAnswer> answer(double v) {
  auto a = std::make_shared<SharedAnswer>();
  a->kind = 2;
  a->value = Value::number(v);
  return a;
}

// A work whose dynamic members are the family's rows 100.. with answers
// 0..n-1, all settled, and a family table holding that state.
struct Family {
  static constexpr std::uint32_t kFamilyRow = 7;
  SettlementWork work = SettlementWork::full(0, 0);
  FamilyTable table;
  std::vector<std::uint32_t> rows;

  explicit Family(std::uint32_t n, std::vector<std::uint32_t> order = {}) {
    for (std::uint32_t i = 0; i < n; ++i) rows.push_back(100 + i);
    for (std::uint32_t r : rows) {
      work.add_member(r);
      std::uint32_t p = *work.position_of(r);
      work.finished[p] = 1;
      set_answer(r, r - 100.0);
    }
    ListedFamily listed;
    listed.order = order.empty() ? rows : order;
    for (std::uint32_t r : listed.order) {
      listed.rows.insert(r);
      listed.keys.push_back(fmt::format("n:{}", r));
    }
    auto out = settle_listed_family(table, kFamilyRow, listed, work, facts);
    EXPECT_EQ(out.step, FamilyStep::Settled);
  }
  void set_answer(std::uint32_t row, double v) {
    std::uint32_t p = *work.position_of(row);
    auto a = answer(v);
    work.shared[p] = a;
    if (!work.records[p]) work.records[p] = MemberRecord{};
    work.records[p]->answer = a;
  }
  SettledFamily& family() { return table.at(kFamilyRow); }
  std::function<FamilyRowFacts(std::uint32_t)> facts = [](std::uint32_t) { return FamilyRowFacts{}; };
};

TEST(Families, OneChangedMemberRebuildsOnlyItsPath) {
  Family f(1000);
  LazyList before = *f.family().shown;
  ASSERT_TRUE(f.family().lists_shared() || f.family().answer);
  f.set_answer(100 + 517, -1);
  auto out = settle_incremental_family(&f.table, Family::kFamilyRow, IncrementalFamily{true, {617}}, f.work, f.facts);
  ASSERT_EQ(out.step, FamilyStep::Settled);
  EXPECT_TRUE(out.changed);
  const LazyList& after = *f.family().shown;
  EXPECT_EQ(after.element(517).as_number(), -1);
  EXPECT_EQ(before.element(517).as_number(), 517);  // the old version stays as it was
  // Of the root's children only the one on the changed path is new.
  ASSERT_EQ(before.root->children.size(), after.root->children.size());
  std::size_t fresh = 0;
  for (std::size_t c = 0; c < after.root->children.size(); ++c)
    fresh += before.root->children[c].get() != after.root->children[c].get();
  EXPECT_EQ(fresh, 1u);
}

TEST(Families, AnUnchangedAnswerKeepsTheListsShared) {
  Family f(40);
  // Both lists were built equal; an update whose answers are the records'
  // keeps one list for both.
  f.family().answer = f.family().shown;
  f.set_answer(105, 99);
  auto out = settle_incremental_family(&f.table, Family::kFamilyRow, IncrementalFamily{true, {105}}, f.work, f.facts);
  ASSERT_EQ(out.step, FamilyStep::Settled);
  EXPECT_TRUE(f.family().lists_shared());
  EXPECT_EQ(f.family().answer->element(5).as_number(), 99);
}

TEST(Families, AMemberShownTwiceGetsBothIndexesUpdated) {
  Family f(3, {100, 101, 100, 102});
  f.set_answer(100, 42);
  settle_incremental_family(&f.table, Family::kFamilyRow, IncrementalFamily{true, {100}}, f.work, f.facts);
  const LazyList& shown = *f.family().shown;
  EXPECT_EQ(shown.element(0).as_number(), 42);
  EXPECT_EQ(shown.element(2).as_number(), 42);
  EXPECT_EQ(shown.element(1).as_number(), 1);
}

TEST(Families, ARebuiltListEqualToTheOldOneKeepsItsIdentity) {
  Family f(20);
  const LazyNode* root = f.family().shown->root.get();
  ListedFamily again;
  again.order = f.rows;
  auto out = settle_listed_family(f.table, Family::kFamilyRow, again, f.work, f.facts);
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(f.family().shown->root.get(), root);
}

TEST(Families, AFamilyWaitsForItsChangedMembersAndItsReadyFlag) {
  Family f(4);
  std::uint32_t p = *f.work.position_of(102);
  f.work.finished[p] = 0;
  EXPECT_EQ(settle_incremental_family(&f.table, Family::kFamilyRow, IncrementalFamily{true, {102}}, f.work, f.facts).step,
            FamilyStep::Postponed);
  f.work.finished[p] = 1;
  EXPECT_EQ(settle_incremental_family(&f.table, Family::kFamilyRow, IncrementalFamily{false, {102}}, f.work, f.facts).step,
            FamilyStep::Postponed);
  EXPECT_EQ(settle_incremental_family(&f.table, Family::kFamilyRow, IncrementalFamily{true, {102}}, f.work, f.facts).step,
            FamilyStep::Settled);
  ListedFamily listed;
  listed.order = f.rows;
  f.work.finished[p] = 0;
  EXPECT_EQ(settle_listed_family(f.table, Family::kFamilyRow, listed, f.work, f.facts).step, FamilyStep::Postponed);
}

TEST(Families, PendingAndNotCurrentMembersAreCounted) {
  Family f(5);
  std::uint32_t a = *f.work.position_of(101), b = *f.work.position_of(103);
  f.work.pending[a] = 1;
  f.work.not_current[b] = 1;
  auto out = settle_incremental_family(&f.table, Family::kFamilyRow, IncrementalFamily{true, {101, 103}}, f.work, f.facts);
  EXPECT_TRUE(out.pending);
  EXPECT_TRUE(out.not_current);
  EXPECT_EQ(f.family().pending_count, 1u);
  f.work.pending[a] = 0;
  f.work.not_current[b] = 0;
  out = settle_incremental_family(&f.table, Family::kFamilyRow, IncrementalFamily{true, {101, 103}}, f.work, f.facts);
  EXPECT_FALSE(out.pending);
  EXPECT_FALSE(out.not_current);
  EXPECT_EQ(f.family().non_current_count, 0u);
}

TEST(Families, IncrementalWithoutASettledFamilyIsAnInternalFault) {
  Family f(2);
  auto fault_of = [&](FamilyTable* table, std::uint32_t family) {
    std::string message;
    base::catch_internal_fault(
        [&] { settle_incremental_family(table, family, IncrementalFamily{true, {100}}, f.work, f.facts); }, message);
    return message;
  };
  EXPECT_NE(fault_of(nullptr, Family::kFamilyRow).find("incremental requires settled ("), std::string::npos);
  EXPECT_NE(fault_of(&f.table, 99).find("incremental requires settled family"), std::string::npos);
}

}  // namespace
}  // namespace runner
