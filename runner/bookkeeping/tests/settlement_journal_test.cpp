#include "runner/bookkeeping/settlement_journal.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(SettlementSideMaps, RemovalOfAnAbsentKeyWritesNothing) {
  SettlementSideMaps maps;
  maps.begin_recording_level();
  EXPECT_FALSE(maps.remove_journaled(SideMap::Waits, 4));
  maps.remove_journaled(SideMap::Entries, 4);
  EXPECT_TRUE(maps.journal().empty());
}

TEST(SettlementSideMaps, RemovalsAreJournaledByKindAndRolledBack) {
  SettlementSideMaps maps;
  maps.set_entry(1, {2, {plan::Value::number(5)}});
  maps.set_wait(2, {7, 8});
  maps.set_list(3, {plan::Value::boolean(true)});
  std::string before;
  maps.dump(before);
  std::size_t mark = maps.begin_recording_level();
  maps.remove_journaled(SideMap::Entries, 1);
  auto wait = maps.remove_journaled(SideMap::Waits, 2);
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->first, 7u);
  maps.remove_journaled(SideMap::Lists, 3);
  maps.set_wait(9, {1, 1});
  ASSERT_EQ(maps.journal().size(), 4u);
  EXPECT_EQ(maps.journal()[0].kind, 2u);
  EXPECT_EQ(maps.journal()[1].kind, 6u);
  EXPECT_EQ(maps.journal()[2].kind, 9u);
  maps.roll_back_recording(mark);
  std::string after;
  maps.dump(after);
  EXPECT_EQ(after, before);
}

TEST(SettlementSideMaps, OnlyTheLastLevelDiscardsTheJournal) {
  SettlementSideMaps maps;
  maps.set_wait(1, {});
  maps.set_wait(2, {});
  maps.begin_recording_level();
  maps.begin_recording_level();
  maps.remove_journaled(SideMap::Waits, 1);
  maps.end_recording_level();
  EXPECT_EQ(maps.journal().size(), 1u);
  maps.end_recording_level();
  EXPECT_TRUE(maps.journal().empty());
  // Without recording, a wait is still handed back.
  EXPECT_TRUE(maps.remove_journaled(SideMap::Waits, 2));
}

TEST(TrackedPositions, ShrinkingWhileRecordingWritesOneRecordPerPositionFromTheEnd) {
  TrackedPositions tracked;
  tracked.resize_tracked(5);
  for (std::size_t i = 0; i < 5; ++i) {
    tracked.set_first(i, static_cast<std::uint8_t>(i + 1));
    tracked.set_second(i, static_cast<std::uint8_t>(10 + i));
    tracked.set_list(i, {plan::Value::number(static_cast<double>(i))});
  }
  std::string before;
  tracked.dump(before);
  std::size_t mark = tracked.begin_recording();
  tracked.resize_tracked(2);
  ASSERT_EQ(tracked.journal().size(), 3u);
  EXPECT_EQ(tracked.journal()[0].position, 4u);
  EXPECT_EQ(tracked.journal()[1].position, 3u);
  EXPECT_EQ(tracked.journal()[2].position, 2u);
  for (const auto& r : tracked.journal()) EXPECT_EQ(r.kind, 4u);
  tracked.resize_tracked(6);
  tracked.set_first(0, 99);
  tracked.roll_back_recording(mark);
  std::string after;
  tracked.dump(after);
  EXPECT_EQ(after, before);
}

TEST(SettlementRecords, ForgettingAResourceKeepsTheOthersInOrder) {
  std::vector<ValueRecord> values{{1, {}, {}}, {2, {}, {}}, {1, {}, {}}, {3, {}, {}}};
  std::vector<ByteRecord> bytes{{1, {1}}, {3, {3}}};
  forget_resource_records(values, bytes, 1);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].resource, 2u);
  EXPECT_EQ(values[1].resource, 3u);
  ASSERT_EQ(bytes.size(), 1u);
  EXPECT_EQ(bytes[0].resource, 3u);
}

}  // namespace
}  // namespace runner
