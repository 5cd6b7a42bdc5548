#include "runner/settlement/admission.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/resources/resource_table.h"
#include "runner/settlement/settle.h"

namespace runner {
namespace {

// Plan rows: 0 plain, 1 late, 2 with an owner link, 3 plain (the family).
plan::Plan make_plan() {
  plan::testing::PlanBuilder b;
  auto num = b.number_type();
  for (int i = 0; i < 4; ++i) {
    plan::ResourceRow row{};
    row.name = b.str(i == 3 ? "family" : "r");
    row.ty = num;
    row.late = i == 1;
    if (i == 2) row.owner = 0;
    b.add(row);
  }
  return b.build();
}

ResourceRow family_row(std::uint32_t family) {
  ResourceRow r;
  r.family_member = FamilyMemberSource{};
  r.family_member->family_row = family;
  r.inline_plan_row = plan::ResourceRow{};
  r.family_key = family;
  return r;
}

ResourceRow with_marks(ResourceRow r) {
  r.store_read_mark = true;
  r.first_placeholder_mark = true;
  r.store_keys_known = true;
  r.store_reads.insert_store_key("k");
  return r;
}

struct Fixture {
  plan::Plan plan = make_plan();
  ResourceTable rows;
  std::vector<std::uint32_t> waiting;
  SettlementWork work;
  std::vector<std::uint32_t> asked;
  SettleCall call{work, asked};
  bool late = false;

  explicit Fixture(std::vector<ResourceRow> table) : rows(std::move(table)) {
    work = SettlementWork::full(4, static_cast<std::uint32_t>(rows.size()));
    for (auto& r : work.records) r = MemberRecord{};
    for (auto& n : work.not_current) n = 1;
  }
  Admission admit(std::uint32_t row) {
    AdmissionContext ctx{plan, rows, waiting, late};
    std::uint32_t position = row;
    for (const auto& [r, p] : work.queue)
      if (r == row) position = p;
    return admit_member(ctx, call, position, row);
  }
  std::string dump() const {
    std::string out;
    rows.dump(out);
    return out;
  }
};

std::vector<ResourceRow> plain_rows() { return std::vector<ResourceRow>(4); }

TEST(Admission, PlainRowsAreAdmittedAndFinishedOnesSkipped) {
  Fixture f(plain_rows());
  EXPECT_EQ(f.admit(0), Admission::Admitted);
  EXPECT_FALSE(f.work.finished[0]);
  f.work.finished[0] = 1;
  std::string before = f.dump();
  EXPECT_EQ(f.admit(0), Admission::Skipped);
  EXPECT_EQ(f.dump(), before);
  EXPECT_FALSE(f.call.sweep.progress);
}

TEST(Admission, ALateRowLeavesUntouchedUnlessLateResourcesAreOn) {
  auto table = plain_rows();
  table[1] = with_marks(table[1]);
  Fixture f(table);
  f.waiting = {1, 0, 1};
  f.rows.open_checkpoint();
  std::string before = f.dump();
  EXPECT_EQ(f.admit(1), Admission::Finished);
  EXPECT_EQ(f.dump(), before);
  EXPECT_EQ(f.rows.snapshot_count(), 0u);
  EXPECT_EQ(f.waiting, (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(f.work.records[1]);  // a late row keeps its member record
  EXPECT_EQ(f.work.not_current[1], 0);
  EXPECT_TRUE(f.call.sweep.progress);

  Fixture on(table);
  on.late = true;
  EXPECT_EQ(on.admit(1), Admission::Admitted);
}

TEST(Admission, ALinkedRowRetiresAndLosesItsStoreMarksOnceCheckpointed) {
  auto table = plain_rows();
  table[2] = with_marks(table[2]);
  Fixture f(table);
  f.waiting = {2, 2};
  std::string before = f.dump();  // the dump before the commit opened
  auto mark = f.rows.open_checkpoint();
  EXPECT_EQ(f.admit(2), Admission::Finished);
  EXPECT_TRUE(f.waiting.empty());
  EXPECT_FALSE(f.work.records[2]);
  EXPECT_EQ(f.work.not_current[2], 0);
  const ResourceRow& r = f.rows.row(2);
  EXPECT_FALSE(r.store_read_mark || r.first_placeholder_mark || r.store_keys_known);
  EXPECT_EQ(r.store_reads.state(), StoreReadSet::State::Nothing);
  EXPECT_EQ(f.rows.snapshot_count(), 1u);
  f.rows.roll_back_resources(mark);
  EXPECT_EQ(f.dump(), before);

  // Nothing set: no checkpoint at all.
  Fixture clean(plain_rows());
  clean.rows.open_checkpoint();
  EXPECT_EQ(clean.admit(2), Admission::Finished);
  EXPECT_EQ(clean.rows.snapshot_count(), 0u);
}

TEST(Admission, FamilyRowsFollowTheirFamilysEntry) {
  auto table = plain_rows();
  table.push_back(family_row(3));  // row 4
  table.push_back(family_row(3));  // row 5
  Fixture f(table);
  // No entry yet: postponed, unfinished.
  EXPECT_EQ(f.admit(4), Admission::Postponed);
  EXPECT_FALSE(f.call.sweep.nothing_postponed);
  EXPECT_FALSE(f.work.finished[f.work.queue[0].second]);

  ListedFamily listed;
  listed.rows = {4};
  listed.order = {4};
  listed.keys = {"n:4"};
  f.call.pass_state.families[3] = listed;
  f.waiting = {5, 4, 5};
  std::string before = f.dump();
  EXPECT_EQ(f.admit(4), Admission::Admitted);
  EXPECT_EQ(f.admit(5), Admission::Finished);  // not listed: finished, fields untouched
  EXPECT_EQ(f.waiting, (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(f.dump(), before);
  EXPECT_EQ(f.work.not_current[f.work.queue[1].second], 1);

  Fixture inc(table);
  inc.call.pass_state.families[3] = IncrementalFamily{false, {5}};
  EXPECT_EQ(inc.admit(5), Admission::Postponed);
  inc.call.pass_state.families[3] = IncrementalFamily{true, {5}};
  EXPECT_EQ(inc.admit(5), Admission::Admitted);
  EXPECT_EQ(inc.admit(4), Admission::Finished);
}

TEST(Admission, ADroppedRowLosesItsMarksEvenWithNoEntry) {
  auto table = plain_rows();
  table.push_back(with_marks(family_row(3)));
  table.back().dropped = true;
  table.back().release = true;
  Fixture f(table);
  f.waiting = {4, 1, 4};
  std::string before = f.dump();  // the dump before the commit opened
  auto mark = f.rows.open_checkpoint();
  EXPECT_EQ(f.admit(4), Admission::Finished);
  std::uint32_t position = f.work.queue[0].second;
  EXPECT_FALSE(f.work.records[position]);
  EXPECT_EQ(f.work.not_current[position], 1);  // a dropped member keeps it
  EXPECT_EQ(f.waiting, (std::vector<std::uint32_t>{1}));
  const ResourceRow& r = f.rows.row(4);
  EXPECT_FALSE(r.store_read_mark || r.first_placeholder_mark || r.store_keys_known);
  EXPECT_TRUE(r.dropped);
  f.rows.roll_back_resources(mark);
  EXPECT_EQ(f.dump(), before);

  // With no mark set, the row is still checkpointed.
  auto bare = plain_rows();
  bare.push_back(family_row(3));
  bare.back().dropped = true;
  Fixture g(bare);
  g.rows.open_checkpoint();
  EXPECT_EQ(g.admit(4), Admission::Finished);
  EXPECT_EQ(g.rows.snapshot_count(), 1u);
}

TEST(Admission, AnInstanceRowWithoutItsOwnDeclarationIsAdmitted) {
  auto table = plain_rows();
  ResourceRow entry;
  entry.list_entry = ListEntrySource{};
  entry.release = true;
  table.push_back(entry);
  Fixture f(table);
  f.waiting = {4, 4};
  EXPECT_EQ(f.admit(4), Admission::Admitted);
  EXPECT_TRUE(f.waiting.empty());  // released rows leave the waiting list
}

}  // namespace
}  // namespace runner
