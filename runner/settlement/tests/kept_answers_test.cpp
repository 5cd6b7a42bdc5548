#include "runner/settlement/kept_answers.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using plan::Value;

std::vector<Value> args(std::initializer_list<double> numbers) {
  std::vector<Value> out;
  for (double d : numbers) out.push_back(Value::number(d));
  return out;
}

TEST(KeptAnswers, WaitsForOtherArgumentsAreDroppedInPlace) {
  std::vector<ArgumentWait> waits = {
      {0, 3, args({1, 2})},  // same arguments: kept
      {0, 3, args({1})},     // other length: dropped
      {1, 3, args({9})},     // another kind: kept
      {0, 4, args({9})},     // another row: kept
      {0, 3, args({1, 5})},  // other value: dropped
  };
  drop_waits_for_other_arguments(waits, 3, args({1, 2}));
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[0].kind, 0);
  EXPECT_EQ(waits[1].kind, 1);
  EXPECT_EQ(waits[2].row, 4u);
}

TEST(KeptAnswers, AKeptAnswerIsMatchedOnItsIdentifyingArgumentsOnly) {
  struct Case {
    const char* what;
    std::optional<std::vector<Value>> answered;
    bool shows_kept;
    std::size_t identifying;
    std::vector<Value> arguments;
    bool same;
  };
  const Case cases[] = {
      {"no answer", std::nullopt, false, 2, args({1, 2}), false},
      {"equal", args({1, 2}), false, 2, args({1, 2}), true},
      {"second differs", args({1, 2}), false, 1, args({1, 3}), false},
      {"kept, only the first identifies", args({1}), true, 1, args({1, 3}), true},
      {"kept, first differs", args({2}), true, 1, args({1, 3}), false},
      {"kept, answered longer than identifying", args({1, 2}), true, 1, args({1, 3}), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(same_answered_arguments(c.answered, c.shows_kept, c.identifying, c.arguments), c.same) << c.what;
}

TEST(KeptAnswers, OneSnapshotPerRowTakenAtTheFirstVisit) {
  std::vector<EffectSnapshot> snapshots;
  EffectSnapshot first;
  first.row = 2;
  first.clock = 10;
  EXPECT_TRUE(snapshot_row_once(snapshots, first));
  EffectSnapshot later = first;
  later.clock = 20;
  EXPECT_FALSE(snapshot_row_once(snapshots, later));
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].clock, 10);
  EXPECT_EQ(snapshots[0].recorded_kind, 104);
}

}  // namespace
}  // namespace runner
