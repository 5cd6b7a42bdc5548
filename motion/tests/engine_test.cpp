#include "motion/engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace motion {
namespace {

using P = AnimatedProperty;
MotionValue v1(double x) { return MotionValue{{x, 0, 0, 0}, 0}; }

TransitionList transitions(std::string_view text) {
  auto l = parse_transition_list(text);
  EXPECT_TRUE(l) << text;
  return l.value_or(TransitionList{});
}

std::optional<EngineError> change(MotionEngine& e, NodeKey n, P p, MotionValue v) {
  return start_transition(e, ValueChange{n, std::nullopt, v, p});
}

TEST(MotionEngine, FreshEngineAndTemplates) {
  auto e = new_motion_engine();
  EXPECT_FALSE(motion_current_value(e, 1, P::Opacity));
  EXPECT_FALSE(motion_current_value(e, 1, P::Height));
  // Adopting opacity at its neutral value stores nothing: the template answers.
  EXPECT_FALSE(change(e, 1, P::Opacity, v1(1)));
  EXPECT_TRUE(e.slots.empty());
  EXPECT_EQ(motion_current_value(e, 1, P::Opacity), v1(1));
  // Not in the neutral set: a slot of its own.
  EXPECT_FALSE(change(e, 1, P::BackgroundColor, MotionValue{{1, 0, 0, 1}, 0}));
  EXPECT_EQ(e.slots.size(), 1u);
  EXPECT_FALSE(motion_current_value(e, 2, P::BackgroundColor));
  // A rotation about -z is answered about +z.
  EXPECT_FALSE(change(e, 1, P::Rotate, MotionValue{{30, 0, 0, -2}, 0}));
  EXPECT_EQ(motion_current_value(e, 1, P::Rotate), (MotionValue{{-30, 0, 0, 1}, 0}));
}

TEST(MotionEngine, TransitionListsAndChecks) {
  auto e = new_motion_engine();
  EXPECT_FALSE(set_transitions(e, 1, transitions("opacity 1s linear")));
  TransitionList nine(9);
  const auto err = set_transitions(e, 1, nine);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->transition->kind, TransitionValueError::Kind::TooMany);
  EXPECT_EQ(e.transition_lists.at(1).size(), 1u);
  EXPECT_FALSE(set_transitions(e, 1, transitions("all 0s")));  // the initial value removes the list
  EXPECT_EQ(e.transition_lists.count(1), 0u);
  EXPECT_FALSE(set_transitions(e, 1, transitions("all 0s linear")));
  EXPECT_EQ(e.transition_lists.count(1), 1u);
  // A layout entry is not written by name; the list reader of the layout
  // transition property hands it over with the layout code.
  auto entry = [](std::uint8_t property) {
    TransitionSpec t;
    t.property = property;
    t.duration = 1;
    return t;
  };
  const auto layout = static_cast<std::uint8_t>(P::Layout), opacity = static_cast<std::uint8_t>(P::Opacity);
  EXPECT_FALSE(set_layout_transition(e, 2, {entry(opacity), entry(layout), entry(kAllProperties)}));
  EXPECT_EQ(e.layout_transitions.at(2).property, kAllProperties);
  EXPECT_FALSE(set_layout_transition(e, 2, {entry(layout), entry(opacity)}));
  EXPECT_EQ(e.layout_transitions.at(2).property, static_cast<std::uint8_t>(P::Layout));
  EXPECT_FALSE(set_layout_transition(e, 2, transitions("opacity 1s")));
  EXPECT_EQ(e.layout_transitions.count(2), 0u);
  EXPECT_EQ(change(e, 1, P::Scale, MotionValue{{2, 2, 0, 1}, 0})->kind, EngineError::Kind::InvalidValueShape);
  EXPECT_EQ(change(e, 1, P::Opacity, v1(NAN))->kind, EngineError::Kind::NonFinite);
}

TEST(MotionEngine, TransitionRunsAndEnds) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 7, transitions("opacity 1s linear")));
  ASSERT_FALSE(change(e, 7, P::Opacity, v1(0)));  // first value: set at once
  ASSERT_FALSE(advance_engine(e, 10));
  e.changed.clear();
  ASSERT_FALSE(change(e, 7, P::Opacity, v1(1)));
  EXPECT_EQ(e.running.count({7, P::Opacity}), 1u);
  EXPECT_EQ(e.changed.count({7, P::Opacity}), 1u);
  ASSERT_FALSE(advance_engine(e, 10.25));
  EXPECT_NEAR(motion_current_value(e, 7, P::Opacity)->ch[0], 0.25, 1e-12);
  EXPECT_EQ(next_motion_wake(e), 10.25);
  ASSERT_FALSE(advance_engine(e, 11.5));
  EXPECT_TRUE(e.running.empty());
  EXPECT_EQ(motion_current_value(e, 7, P::Opacity), v1(1));
  EXPECT_FALSE(e.slots.at({7, P::Opacity}).box);  // at rest: no box
  EXPECT_FALSE(next_motion_wake(e));
  EXPECT_EQ(advance_engine(e, 11)->kind, EngineError::Kind::ClockWentBackwards);
  EXPECT_EQ(advance_engine(e, NAN)->kind, EngineError::Kind::NonFinite);
  EXPECT_FALSE(advance_engine(e, 11.5));  // the same time again is fine
}

TEST(MotionEngine, ReversalShortensTheReturn) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, transitions("opacity 1s linear")));
  ASSERT_FALSE(change(e, 1, P::Opacity, v1(0)));
  ASSERT_FALSE(change(e, 1, P::Opacity, v1(1)));
  ASSERT_FALSE(advance_engine(e, 0.5));
  ASSERT_FALSE(change(e, 1, P::Opacity, v1(0)));  // back to where it came from
  const auto& m = *e.slots.at({1, P::Opacity}).box->motion;
  EXPECT_DOUBLE_EQ(m.time_scale, 0.5);
  EXPECT_DOUBLE_EQ(std::get<EasedTiming>(m.timing).duration, 0.5);
  EXPECT_DOUBLE_EQ(m.from.ch[0], 0.5);
  ASSERT_FALSE(advance_engine(e, 0.75));
  EXPECT_NEAR(motion_current_value(e, 1, P::Opacity)->ch[0], 0.25, 1e-12);
}

TEST(MotionEngine, VisibilityAndSameTargets) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, transitions("all 1s")));
  ASSERT_FALSE(change(e, 1, P::Visibility, v1(1)));
  ASSERT_FALSE(change(e, 1, P::Visibility, v1(2)));
  EXPECT_TRUE(e.running.empty());  // visible to visible never transitions
  ASSERT_FALSE(change(e, 1, P::Opacity, v1(0)));
  ASSERT_FALSE(change(e, 1, P::Opacity, v1(0.5)));
  const double start = e.slots.at({1, P::Opacity}).box->motion->start;
  ASSERT_FALSE(advance_engine(e, 0.2));
  ASSERT_FALSE(change(e, 1, P::Opacity, v1(0.5)));  // already heading there: left alone
  EXPECT_EQ(e.slots.at({1, P::Opacity}).box->motion->start, start);
  EXPECT_TRUE(has_running_motion(e, 1) == false);
  EXPECT_TRUE(remove_property_motion(e, 1, P::Opacity));
  EXPECT_FALSE(remove_property_motion(e, 1, P::Opacity));
  EXPECT_TRUE(e.running.empty());
}

TEST(MotionEngine, SpringsAndWakes) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 3, transitions("translate -loram-spring(170, 26, 1)")));
  ASSERT_FALSE(change(e, 3, P::Translate, MotionValue{{0, 0, 0, 0}, 0}));
  ASSERT_FALSE(change(e, 3, P::Translate, MotionValue{{100, 0, 0, 0}, 0}));
  const auto s = spring_state(e, 3, P::Translate);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->spring.stiffness, 170);
  EXPECT_EQ(s->to.ch[0], 100);
  ASSERT_FALSE(advance_engine(e, 0.1));
  const double x = motion_current_value(e, 3, P::Translate)->ch[0];
  EXPECT_NEAR(x, 100 + spring_response({170, 26, 1}, -100, 0, 0.1).x, 1e-9);

  auto steps = new_motion_engine();
  ASSERT_FALSE(set_transitions(steps, 1, transitions("opacity 2s steps(4, jump-end)")));
  ASSERT_FALSE(change(steps, 1, P::Opacity, v1(0)));
  ASSERT_FALSE(advance_engine(steps, 10));
  ASSERT_FALSE(change(steps, 1, P::Opacity, v1(1)));
  ASSERT_FALSE(advance_engine(steps, 10.2));
  EXPECT_DOUBLE_EQ(*next_motion_wake(steps), 10.5);
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

TEST(FlatKeySet, InsertEraseGrowAndReuse) {
  FlatKeySet<SlotKey, SlotKeyHash> set;
  for (NodeKey n = 0; n < 1000; ++n) EXPECT_TRUE(set.insert({n, AnimatedProperty::Opacity}));
  EXPECT_FALSE(set.insert({5, AnimatedProperty::Opacity}));
  EXPECT_EQ(set.size(), 1000u);
  for (NodeKey n = 0; n < 1000; n += 2) EXPECT_TRUE(set.erase({n, AnimatedProperty::Opacity}));
  EXPECT_FALSE(set.erase({0, AnimatedProperty::Opacity}));
  EXPECT_EQ(set.count({1, AnimatedProperty::Opacity}), 1u);
  EXPECT_EQ(set.count({2, AnimatedProperty::Opacity}), 0u);
  std::size_t seen = 0;
  set.for_each([&](const SlotKey&) { ++seen; });
  EXPECT_EQ(seen, 500u);
  for (int round = 0; round < 50; ++round) {  // churn through tombstones
    for (NodeKey n = 0; n < 100; ++n) set.insert({10000 + n, AnimatedProperty::Scale});
    for (NodeKey n = 0; n < 100; ++n) set.erase({10000 + n, AnimatedProperty::Scale});
  }
  EXPECT_EQ(set.size(), 500u);
  set.clear();
  EXPECT_TRUE(set.empty());
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

TEST(MotionEngine, HandOverAndReclaim) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, *parse_transition_list("opacity 1s linear, height 1s linear")));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{1, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  const auto d = hand_over_motion(e, 1, AnimatedProperty::Opacity);
  ASSERT_TRUE(d);
  EXPECT_TRUE(std::holds_alternative<EasedCurve>(d->curve));
  EXPECT_TRUE(e.running.empty());
  EXPECT_EQ(e.handed_over.size(), 1u);
  EXPECT_EQ(motion_current_value(e, 1, AnimatedProperty::Opacity)->ch[0], 1);  // the engine shows the base
  const auto w = motion_window(e, 1, AnimatedProperty::Opacity);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->effective_end - w->effective_start, 1);
  ASSERT_FALSE(advance_engine(e, 0.4));
  EXPECT_TRUE(reclaim_motion(e, 1, AnimatedProperty::Opacity));
  EXPECT_NEAR(motion_current_value(e, 1, AnimatedProperty::Opacity)->ch[0], 0.4, 1e-12);
  EXPECT_EQ(e.running.size(), 1u);
  EXPECT_FALSE(reclaim_motion(e, 1, AnimatedProperty::Opacity));  // not handed over any more
  ASSERT_FALSE(hand_over_motion(e, 1, AnimatedProperty::Opacity) == std::nullopt);
  ASSERT_FALSE(advance_engine(e, 2));  // finished while handed over: ended by the advance
  EXPECT_TRUE(e.handed_over.empty());
  e.targets_only = true;
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  EXPECT_FALSE(hand_over_motion(e, 1, AnimatedProperty::Opacity));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{10, 0, 0, 0}, 0}, AnimatedProperty::Height}));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{20, 0, 0, 0}, 0}, AnimatedProperty::Height}));
  EXPECT_TRUE(hand_over_motion(e, 1, AnimatedProperty::Height));
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

TEST(MotionEngine, DrainedChangesForgettingAndGeometry) {
  auto e = new_motion_engine();
  EXPECT_TRUE(take_motion_changes(e).empty());
  ASSERT_FALSE(set_transitions(e, 7, *parse_transition_list("all 1s")));
  ASSERT_FALSE(start_transition(e, ValueChange{7, std::nullopt, MotionValue{{0.5, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  ASSERT_FALSE(start_transition(e, ValueChange{3, std::nullopt, MotionValue{{1, 0, 0, 1}, 0}, AnimatedProperty::Color}));
  ASSERT_FALSE(start_transition(e, ValueChange{7, std::nullopt, MotionValue{{1, 2, 0, 0}, 0}, AnimatedProperty::Translate}));
  e.changed.insert({9, AnimatedProperty::Transform});  // a list at rest without a slot
  e.changed.insert({9, AnimatedProperty::Height});     // no slot, no neutral value: no record
  const auto changes = take_motion_changes(e);
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].node, 3u);
  EXPECT_EQ(changes[1].property, AnimatedProperty::Translate);
  EXPECT_EQ(changes[2].property, AnimatedProperty::Opacity);
  EXPECT_EQ(changes[3], (MotionChange{9, MotionValue{{1, 0, 0, 0}, 0}, AnimatedProperty::Transform}));
  EXPECT_TRUE(e.changed.empty());

  EXPECT_FALSE(motions_need_geometry(e));
  ASSERT_FALSE(start_transition(e, ValueChange{3, std::nullopt, MotionValue{{0, 0, 0, 1}, 0}, AnimatedProperty::Color}));
  EXPECT_FALSE(motions_need_geometry(e));  // colours only
  ASSERT_FALSE(start_transition(e, ValueChange{7, std::nullopt, MotionValue{{5, 2, 0, 0}, 0}, AnimatedProperty::Translate}));
  EXPECT_TRUE(motions_need_geometry(e));

  ASSERT_FALSE(start_transition(e, ValueChange{4, std::nullopt, MotionValue{{45, 0, 0, -1}, 0}, AnimatedProperty::Rotate}));
  EXPECT_EQ(shown_motion_value(e, 4, AnimatedProperty::Rotate), (MotionValue{{-45, 0, 0, 1}, 0}));

  // Presence tests: node 7 runs motions, node 8 only appears in the timeline lists.
  EXPECT_FALSE(no_pairs_of_node(e.running, 7));
  EXPECT_TRUE(no_pairs_of_node(e.running, 8));
  EXPECT_TRUE(no_pairs_of_node(e.first_frame, 7));
  EXPECT_FALSE(node_in_timeline_lists(e, 8));
  report_scroll(e, 8, 0, 10);
  EXPECT_TRUE(node_in_timeline_lists(e, 8));
  EXPECT_FALSE(node_has_timeline_entry(e, 8));
  set_timeline_name(e, 8, "t");
  EXPECT_TRUE(node_has_timeline_entry(e, 8));
  forget_motion_node(e, 8);
  EXPECT_FALSE(node_in_timeline_lists(e, 8));
  EXPECT_FALSE(node_has_timeline_entry(e, 8));

  forget_motion_node(e, 7);
  EXPECT_TRUE(no_pairs_of_node(e.running, 7));
  EXPECT_FALSE(motion_slot(e, 7, AnimatedProperty::Translate));
  EXPECT_FALSE(motion_slot(e, 7, AnimatedProperty::Opacity));
  EXPECT_EQ(e.transition_lists.count(7), 0u);
  for (const auto& [key, slot] : e.running) EXPECT_NE(key.first, 7u);
  EXPECT_TRUE(motion_slot(e, 3, AnimatedProperty::Color));
  ASSERT_FALSE(advance_engine(e, 0.5));  // the running set holds no stale slot
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

TEST(MotionEngine, ObservedValuesEndTimesAndSuspension) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, *parse_transition_list("opacity 2s")));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0.5, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  ASSERT_FALSE(observe_value(e, ValueChange{1, std::nullopt, MotionValue{{0.7, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  EXPECT_TRUE(e.running.empty());  // at rest: stored at once
  EXPECT_DOUBLE_EQ(motion_current_value(e, 1, AnimatedProperty::Opacity)->ch[0], 0.7);
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0.1, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  ASSERT_FALSE(observe_value(e, ValueChange{1, std::nullopt, MotionValue{{0.9, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  EXPECT_EQ(e.running.size(), 1u);  // moving: a transition
  EXPECT_DOUBLE_EQ(*motion_end_time(e), 2);
  EXPECT_FALSE(translate_spring(e, 1));
  ASSERT_FALSE(set_transitions(e, 2, *parse_transition_list("all -loram-spring()")));
  EXPECT_TRUE(translate_spring(e, 2));

  auto s = new_motion_engine();
  ASSERT_FALSE(set_transitions(s, 1, *parse_transition_list("opacity 1s linear")));
  ASSERT_FALSE(start_transition(s, ValueChange{1, std::nullopt, MotionValue{{0, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  ASSERT_FALSE(set_clock_suspended(s, true, 0).value().size());
  ASSERT_FALSE(advance_engine(s, 10));
  ASSERT_FALSE(start_transition(s, ValueChange{1, std::nullopt, MotionValue{{1, 0, 0, 0}, 0}, AnimatedProperty::Opacity}));
  EXPECT_TRUE(has_first_frame_work(s));
  EXPECT_FALSE(set_clock_suspended(s, false, NAN));  // refused: stays suspended
  EXPECT_TRUE(s.clock_suspended);
  ASSERT_TRUE(set_clock_suspended(s, false, 10.3));
  EXPECT_FALSE(s.clock_suspended);
  EXPECT_FALSE(has_first_frame_work(s));
  ASSERT_FALSE(advance_engine(s, 10.8));
  EXPECT_NEAR(motion_current_value(s, 1, AnimatedProperty::Opacity)->ch[0], 0.5, 1e-12);  // ran from 10.3
}

}  // namespace
}  // namespace motion
