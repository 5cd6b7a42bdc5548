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

namespace runner {
namespace {

TEST(KeptAnswers, KeptWaitByResultTakenFlagAndSource) {
  using Act = KeptWaitAction::Act;
  struct Case {
    std::uint8_t result;
    bool kept_taken, open, keep;
    Act act;
    bool cleared, kept_wait, pending, acted_open;
  };
  const Case cases[] = {
      // Closed source: 0 marks the row taken and keeps waiting; 1 takes the
      // answer the first time and forgets it once it was taken; 2 forgets.
      {0, false, false, false, Act::MarkTaken, false, true, true, false},
      {1, false, false, false, Act::Take, false, false, false, false},
      {1, true, false, true, Act::Forget, false, false, true, false},
      {2, false, false, false, Act::Forget, false, false, false, false},
      // Open source: the record goes unless the answer is shown.
      {0, false, true, false, Act::Show, false, false, false, true},
      {1, false, true, true, Act::Take, true, false, true, true},
      {2, false, true, false, Act::Forget, true, false, false, true},
      // Open source, taken before and not kept: nothing happens.
      {2, true, true, false, Act::Nothing, false, false, false, false},
  };
  for (const Case& c : cases) {
    KeptWaitInput in;
    in.result = c.result;
    in.kept_taken = c.kept_taken;
    in.source_open = c.open;
    in.record_keep = c.keep;
    auto a = kept_wait_step(in);
    SCOPED_TRACE(testing::Message() << int(c.result) << c.kept_taken << c.open << c.keep);
    EXPECT_EQ(a.act, c.act);
    EXPECT_EQ(a.record_cleared, c.cleared);
    EXPECT_EQ(a.kept_wait, c.kept_wait);
    EXPECT_EQ(a.pending, c.pending);
    EXPECT_EQ(a.acted_open, c.acted_open);
  }
}

TEST(KeptAnswers, AListedKeptSurfaceWaitsForItsSurface) {
  using Act = KeptWaitAction::Act;
  KeptWaitInput in;
  in.listed_surface = true;
  auto unknown = kept_wait_step(in);
  EXPECT_EQ(unknown.act, Act::Forget);
  EXPECT_FALSE(unknown.kept_wait);
  in.surface_known = true;
  auto known = kept_wait_step(in);
  EXPECT_EQ(known.act, Act::Nothing);
  EXPECT_TRUE(known.kept_wait);
  in.result = 2;
  in.source_open = true;
  EXPECT_EQ(kept_wait_step(in).act, Act::Nothing);
  in.source_open = false;
  EXPECT_EQ(kept_wait_step(in).act, Act::Forget);
}

TEST(KeptAnswers, ALastSessionAnswerWhoseContentChangedIsNotShown) {
  EXPECT_EQ(last_session_step(0, true), LastSessionAct::Show);
  EXPECT_EQ(last_session_step(0, false), LastSessionAct::Drop);
  EXPECT_EQ(last_session_step(1, true), LastSessionAct::Nothing);
  EXPECT_EQ(last_session_step(2, true), LastSessionAct::Forget);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(KeptAnswers, ARequestInFlightCarriesNewerArgumentsAndRemembersItsFirstOnce) {
  std::vector<plan::Value> request{plan::Value::number(1)};
  std::optional<std::vector<plan::Value>> first;
  std::vector<plan::Value> same{plan::Value::number(1)};
  EXPECT_FALSE(carry_member_arguments(request, first, same));
  EXPECT_FALSE(first);
  std::vector<plan::Value> second{plan::Value::number(2)};
  EXPECT_TRUE(carry_member_arguments(request, first, second));
  std::vector<plan::Value> third{plan::Value::number(3)};
  EXPECT_TRUE(carry_member_arguments(request, first, third));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].as_number(), 1);
  EXPECT_EQ(request[0].as_number(), 3);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(KeptAnswers, KeptWaitCheckComparesKnownArgumentsOnly) {
  auto n = [](double v) { return plan::Value::number(v); };
  plan::Value unknown = plan::Value::absent();
  struct Case {
    std::vector<plan::Value> kept, member;
    bool valid;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {{n(1), n(2)}, {n(1), n(2)}, true, 0},
      {{}, {}, true, 0},
      {{n(1), n(2)}, {n(1), unknown}, true, 1},
      {{n(1), n(2)}, {unknown, n(3)}, true, 2},  // a known argument differs
      {{n(1), n(2)}, {n(1)}, true, 2},           // the counts differ
      {{n(1)}, {n(9)}, false, 0},                // invalid arguments are not judged
  };
  for (const Case& c : cases) EXPECT_EQ(kept_wait_check(c.kept, c.member, c.valid), c.expected);
}

}  // namespace
}  // namespace runner
