#include "runner/settlement/position_walks.h"

#include <numeric>

#include <gtest/gtest.h>

#include "base/fault.h"

namespace runner {
namespace {

std::vector<std::uint32_t> items_for(std::size_t n) {
  std::vector<std::uint32_t> items(n);
  std::iota(items.begin(), items.end(), 100u);
  return items;
}

TEST(PositionWalks, CollectVisitsAscendingAcrossLeavesAndBranches) {
  auto items = items_for(5000);
  std::vector<std::uint32_t> out;
  collect_items(PositionSet(5000), items, out);
  EXPECT_TRUE(out.empty());

  PositionSet two(200);
  two.set(64, true);
  two.set(0, true);
  collect_items(two, items, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{100, 164}));

  // Deep enough for two branch levels; set out of order.
  PositionSet deep(5000);
  const std::uint64_t positions[] = {4999, 1024, 63, 1, 4096, 65, 64, 1023};
  for (auto p : positions) deep.set(p, true);
  out.clear();
  collect_items(deep, items, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{101, 163, 164, 165, 1123, 1124, 4196, 5099}));
}

TEST(PositionWalks, CollectInRangeKeepsLowAndDropsHigh) {
  std::vector<std::uint32_t> items = {7, 3, 9, 5, 4};
  PositionSet set(5);
  for (std::uint64_t p = 0; p < 5; ++p) set.set(p, true);
  std::vector<std::uint32_t> out;
  collect_items_in_range(set, items, 4, 9, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{7, 5, 4}));
}

TEST(PositionWalks, AnyMatchStopsAtTheFirstYes) {
  auto items = items_for(300);
  PositionSet set(300);
  for (std::uint64_t p : {2u, 70u, 299u}) set.set(p, true);
  std::vector<std::uint32_t> tested;
  bool found = false;
  any_item_matches(set, items, [&](std::uint32_t item) {
    tested.push_back(item);
    return true;
  }, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(tested, (std::vector<std::uint32_t>{102}));

  // A flag already set tests nothing; no yes tests everything.
  tested.clear();
  any_item_matches(set, items, [&](std::uint32_t item) {
    tested.push_back(item);
    return false;
  }, found);
  EXPECT_TRUE(tested.empty());
  found = false;
  any_item_matches(set, items, [&](std::uint32_t item) {
    tested.push_back(item);
    return item == 399;
  }, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(tested, (std::vector<std::uint32_t>{102, 170, 399}));
}

TEST(PositionWalks, APositionPastTheItemsIsAFault) {
  PositionSet set(10);
  set.set(9, true);
  std::vector<std::uint32_t> items = {1, 2};
  std::vector<std::uint32_t> out;
  EXPECT_THROW(collect_items(set, items, out), base::InternalFault);
}

TEST(PositionWalks, ReadKindFlags) {
  struct Read {
    std::uint32_t kind;
    std::uint32_t index;
  };
  struct Case {
    std::vector<Read> reads;
    bool first;
    bool second;
  };
  const Case cases[] = {
      {{{30, 0}, {9, 0}}, true, false},  // the second kind before the first counts for nothing
      {{{9, 0}, {31, 4}}, true, true},
      {{{9, 1}, {48, 0}}, false, false},  // kind 9 only at index 0
      {{{9, 0}, {49, 0}, {2, 0}}, true, true},
      {{{9, 0}, {32, 0}}, true, false},
  };
  for (const auto& c : cases) {
    bool first = false;
    bool second = false;
    for (const auto& r : c.reads) note_read_kind(r.kind, r.index, first, second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

}  // namespace
}  // namespace runner
