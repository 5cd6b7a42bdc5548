#include "runner/bookkeeping/slot_queues.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(SlotQueues, InitialValuesGrowthAndReplacement) {
  auto q = SlotQueues<std::string, int>::new_slot_queues(2);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_TRUE(std::isinf(q.deadlines[1]));
  EXPECT_EQ(q.numbers[0], 0u);
  EXPECT_FALSE(q.holders[0]);
  auto saved = q;
  q.queues[0].push_back("pending");
  q.holders[1] = std::make_shared<int>(3);
  q.grow(4);
  EXPECT_EQ(q.size(), 4u);
  EXPECT_TRUE(std::isinf(q.deadlines[3]));
  q.counter = 9;
  q.replace_slot_queues(saved);
  EXPECT_EQ(q.size(), 2u);
  EXPECT_TRUE(q.queues[0].empty());
  EXPECT_FALSE(q.holders[1]);
  EXPECT_EQ(q.counter, 9u);
}

}  // namespace
}  // namespace runner
