#include "runner/resources/resource_table.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace runner {
namespace {

ResourceTable table_of(std::size_t n) { return ResourceTable(std::vector<ResourceRow>(n)); }

std::string dump(const ResourceTable& t) {
  std::string out;
  t.dump(out);
  return out;
}

TEST(ResourceTable, ARowChangedThreeTimesIsCopiedOnce) {
  ResourceTable t = table_of(3);
  std::string before = dump(t);
  auto mark = t.open_checkpoint();
  for (int i = 0; i < 3; ++i) t.row_for_change(1).request_generation += 1;
  EXPECT_EQ(t.snapshot_count(), 1u);
  t.roll_back_resources(mark);
  EXPECT_EQ(dump(t), before);
}

TEST(ResourceTable, ARowAppendedInsideIsNotCopiedAndGoesOnRollback) {
  ResourceTable t = table_of(2);
  auto mark = t.open_checkpoint();
  t.append_row({});
  t.row_for_change(2).pending = true;
  EXPECT_EQ(t.snapshot_count(), 0u);
  t.roll_back_resources(mark);
  EXPECT_EQ(t.size(), 2u);
}

TEST(ResourceTable, StickyReadFlagsSurviveARollback) {
  ResourceTable t = table_of(1);
  auto mark = t.open_checkpoint();
  ReadRecord read;
  read.clock_reads = 1;
  read.second_further = 1;
  read.native = 1;
  read.keys.insert_store_key("b");
  t.row_for_change(0).merge_read_record(read);
  t.roll_back_resources(mark);
  const ResourceRow& r = t.row(0);
  EXPECT_TRUE(r.reads_clock);
  EXPECT_TRUE(r.native_asked);
  EXPECT_FALSE(r.second_further_read);
  EXPECT_FALSE(r.has_read_record);
  EXPECT_EQ(r.store_reads.state(), StoreReadSet::State::Nothing);
}

TEST(ResourceTable, InnerKeepThenOuterRollbackRestoresTheOuterOpening) {
  ResourceTable t = table_of(3);
  t.row_for_change(0).request_generation = 4;
  std::string before = dump(t);
  auto outer = t.open_checkpoint();
  t.row_for_change(0).request_generation = 5;
  auto inner = t.open_checkpoint();
  t.row_for_change(0).request_generation = 6;
  t.row_for_change(2).current = true;  // changed only in the inner commit
  t.keep_resource_changes(inner);
  EXPECT_EQ(t.snapshot_count(), 3u);
  t.roll_back_resources(outer);
  EXPECT_EQ(dump(t), before);
  EXPECT_EQ(t.snapshot_count(), 0u);
}

TEST(ResourceTable, KeepingTheLastCheckpointDropsEverySnapshot) {
  ResourceTable t = table_of(2);
  auto mark = t.open_checkpoint();
  t.row_for_change(1).held = true;
  t.keep_resource_changes(mark);
  EXPECT_EQ(t.snapshot_count(), 0u);
  EXPECT_TRUE(t.row(1).held);
  EXPECT_EQ(t.open_checkpoints(), 0u);
}

TEST(ResourceTable, GenerationOverflowStopsTheOpening) {
  ResourceTable t = table_of(1);
  t.set_next_generation(UINT64_MAX);
  EXPECT_THROW(t.open_checkpoint(), base::InternalFault);
}

TEST(StoreReadSet, KeysSortByBytesThenLengthAndEverythingAbsorbs) {
  StoreReadSet s;
  for (auto k : {"b", "ab", "a", "\xc3\xa9", "b"}) s.insert_store_key(k);
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"a", "ab", "b", "\xc3\xa9"}));
  StoreReadSet all;
  all.merge_everything();
  s.merge_store_reads(all);
  s.insert_store_key("z");
  EXPECT_EQ(s.state(), StoreReadSet::State::Everything);
  EXPECT_TRUE(s.keys().empty());
}

}  // namespace
}  // namespace runner
