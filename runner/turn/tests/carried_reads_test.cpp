#include "runner/turn/carried_reads.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(CarriedReads, SettledUnheldAnswersAreCarriedWithKeptWaitsFirst) {
  std::vector<CarriedRow> rows(6);
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    rows[i].name = "r" + std::to_string(i);
    rows[i].module = "m";
    rows[i].answer = plan::Value::number(i);
  }
  rows[0].has_waits = true;        // a pending wait: not carried even though settled
  rows[1].answer_marked = true;
  rows[2].answer.reset();
  rows[3].answer_held = true;
  KeptWaits kept{{4, plan::Value::number(40)}, {5, std::nullopt}};
  CarriedCursor cursor{&rows, 0, 6, &kept};
  auto read = next_carried_read(cursor);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "r4");
  EXPECT_EQ(read->value.as_number(), 40);  // the kept wait's value wins
  EXPECT_FALSE(next_carried_read(cursor));  // row 5's entry has no value

  CarriedCursor plain{&rows, 4, 6, nullptr};
  EXPECT_EQ(next_carried_read(plain)->value.as_number(), 4);
  EXPECT_EQ(next_carried_read(plain)->value.as_number(), 5);
  EXPECT_FALSE(next_carried_read(plain));
}

}  // namespace
}  // namespace runner
