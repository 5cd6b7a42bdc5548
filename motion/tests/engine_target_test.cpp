#include "motion/engine_target.h"

#include <gtest/gtest.h>

#include <cmath>

namespace motion {
namespace {

using P = AnimatedProperty;
MotionValue v1(double x) { return MotionValue{{x, 0, 0, 0}, 0}; }
MotionValue v2(double x, double y) { return MotionValue{{x, y, 0, 0}, 0}; }

std::string kind_text(const EngineError& e) { return "engine error " + std::to_string(static_cast<int>(e.kind)); }

TransitionList transitions(std::string_view text) {
  auto l = parse_transition_list(text);
  EXPECT_TRUE(l) << text;
  return l.value_or(TransitionList{});
}

TEST(EngineChangeTarget, ChangeSetMarksTheEngineStyledUntilTheCommitEnds) {
  auto e = new_motion_engine();
  EngineChangeTarget target(e, kind_text);
  MotionChanges c;
  c.transitions = {{4, transitions("opacity 1s linear")}};
  EXPECT_FALSE(apply_motion_changes(target, c));
  EXPECT_TRUE(e.styled);
  EXPECT_FALSE(e.batch_open);
  EXPECT_FALSE(e.applying);
  EXPECT_EQ(e.transition_lists.count(4), 1u);
  finish_commit(e);
  EXPECT_FALSE(e.styled);
}

TEST(EngineChangeTarget, SnapshotsLiveForOneCommit) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, transitions("opacity 1s linear")));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, v1(0.5), P::Opacity}));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, v1(1), P::Opacity}));
  ASSERT_FALSE(advance_engine(e, 0.5));
  const auto shown = motion_current_value(e, 1, P::Opacity);
  ASSERT_TRUE(shown);

  EngineChangeTarget target(e, kind_text);
  MotionChanges c;
  c.nodes = {1, 9};
  EXPECT_FALSE(apply_motion_changes(target, c));
  EXPECT_EQ(commit_snapshot(e, 1, P::Opacity), shown);
  // A node the engine holds nothing for leaves no snapshot.
  EXPECT_FALSE(e.commit_nodes.contains(9));
  finish_commit(e);
  EXPECT_TRUE(e.commit_nodes.empty());

  // The drained form empties the map before it takes new snapshots.
  e.commit_nodes[7] = {{P::Opacity, v1(0.25)}};
  EXPECT_FALSE(apply_motion_changes_after_drain(target, MotionChanges{}));
  EXPECT_TRUE(e.commit_nodes.empty());
}

TEST(EngineChangeTarget, HoldsAnythingFollowsTheNodeState) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 2, transitions("opacity 1s linear")));
  ASSERT_FALSE(start_transition(e, ValueChange{2, std::nullopt, v1(0.5), P::Opacity}));
  EngineChangeTarget target(e, kind_text);
  EXPECT_TRUE(target.holds_anything(2));
  EXPECT_FALSE(target.holds_anything(3));
  forget_motion_node(e, 2);
  EXPECT_FALSE(target.holds_anything(2));
}

TEST(EngineChangeTarget, RefusedTransitionListEndsTheRecordWithItsText) {
  auto e = new_motion_engine();
  EngineChangeTarget target(e, kind_text);
  MotionChanges c;
  c.transitions = {{1, TransitionList(9)}};  // more entries than a list holds
  c.list_c = {{1, std::string("later")}};
  auto err = apply_motion_changes(target, c);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "engine error 4");
  EXPECT_FALSE(e.timeline_names.contains(1));  // later phases skipped
  EXPECT_FALSE(e.batch_open);
  EXPECT_FALSE(e.applying);
}

TEST(EngineChangeTarget, HoldsWaitForTheFlushAndDieWithTheirNode) {
  auto e = new_motion_engine();
  EngineChangeTarget target(e, kind_text);
  apply_motion_hold(e, 5, v2(3, 4));
  apply_motion_hold(e, 6, v2(1, 1));
  EXPECT_TRUE(target.in_entry_list(5));
  forget_motion_node(e, 6);
  EXPECT_FALSE(target.in_entry_list(6));
  motion_flush(e);
  EXPECT_TRUE(target.entry_list_empty());
  EXPECT_EQ(shown_motion_value(e, 5, P::Translate), v2(3, 4));
  EXPECT_FALSE(shown_motion_value(e, 6, P::Translate));

  // A held value the engine refuses is dropped, not stored.
  apply_motion_hold(e, 5, v2(NAN, 0));
  motion_flush(e);
  EXPECT_EQ(shown_motion_value(e, 5, P::Translate), v2(3, 4));

  const auto slot = target.translate_slot(5);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->first, (std::pair<double, double>{3, 4}));
}

TEST(EngineChangeTarget, RefreshEntriesMoveOrSettleTheTranslation) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, transitions("translate 1s linear")));
  EngineChangeTarget target(e, kind_text);
  MotionChanges c;
  RefreshEntry settle;
  settle.node = 1;
  settle.further = v2(10, 0);
  c.refresh = {settle};
  EXPECT_FALSE(apply_motion_changes(target, c));
  EXPECT_EQ(shown_motion_value(e, 1, P::Translate), v2(10, 0));

  RefreshEntry move = settle;
  move.first_mode = 0;
  move.further = v2(20, 0);
  c.refresh = {move};
  EXPECT_FALSE(apply_motion_changes(target, c));
  ASSERT_FALSE(advance_engine(e, 0.5));
  EXPECT_EQ(motion_current_value(e, 1, P::Translate), v2(15, 0));

  RefreshEntry bad = move;
  bad.further = v2(INFINITY, 0);
  c.refresh = {bad};
  EXPECT_EQ(apply_motion_changes(target, c), "engine error 1");
}

}  // namespace
}  // namespace motion
