#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "motion/engine.h"
#include "motion/keyframes_text.h"
#include "motion/transform.h"

namespace motion {
namespace {

using P = AnimatedProperty;

AnimationSpec anim(std::string name, const char* keyframes, double duration, Easing easing = Easing{}) {
  AnimationSpec a;
  a.name = std::move(name);
  a.duration = duration;
  a.easing = std::move(easing);
  auto list = parse_keyframes(keyframes);
  EXPECT_TRUE(list) << keyframes;
  a.keyframes = std::make_shared<const KeyframeList>(list.value_or(KeyframeList{}));
  return a;
}

const char* kFade = "from { opacity: 0 } to { opacity: 1 }";
const char* kDim = "from { opacity: 1 } to { opacity: 0.5 }";

void start_frame(MotionEngine& e, double t) {
  ASSERT_FALSE(advance_engine(e, t));
  ASSERT_TRUE(run_first_frame(e, true, t, t));
}

TEST(EngineAnimations, PendingUntilTheFirstFrameThenSampled) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_animations(e, 1, {anim("fade", kFade, 1)}));
  EXPECT_TRUE(e.animating.count(1));
  EXPECT_TRUE(e.animations.at(1)[0].pending);
  start_frame(e, 3);
  EXPECT_FALSE(e.animations.at(1)[0].pending);
  ASSERT_FALSE(advance_engine(e, 3.5));
  EXPECT_DOUBLE_EQ(motion_current_value(e, 1, P::Opacity)->ch[0], 0.5);
  EXPECT_TRUE(animation_drives_property(e, 1, P::Opacity));
  ASSERT_FALSE(advance_engine(e, 5));
  EXPECT_FALSE(e.animating.count(1));  // ended without fill: retired
  EXPECT_FALSE(motion_current_value(e, 1, P::Opacity));  // no slot and no effect: the neutral value is only an underlying one
}

TEST(EngineAnimations, ListChangesKeepMatchedRecords) {
  auto e = new_motion_engine();
  AnimationList nine(9, anim("a", kFade, 1));
  EXPECT_EQ(set_animations(e, 1, nine)->kind, EngineError::Kind::InvalidAnimation);
  ASSERT_FALSE(set_animations(e, 1, {anim("a", kFade, 10), anim("b", kDim, 10)}));
  start_frame(e, 1);
  ASSERT_FALSE(advance_engine(e, 2));
  ASSERT_FALSE(set_animations(e, 1, {anim("a", kFade, 10), anim("c", kDim, 10)}));  // b renamed to c
  EXPECT_FALSE(e.animations.at(1)[0].pending);
  EXPECT_EQ(e.animations.at(1)[0].start, 1);
  EXPECT_TRUE(e.animations.at(1)[1].pending);
}

TEST(EngineAnimations, PauseResumeAndScaledHold) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_animations(e, 1, {anim("a", kFade, 10)}));
  start_frame(e, 0);
  ASSERT_FALSE(advance_engine(e, 1.2));
  auto paused = anim("a", kFade, 10);
  paused.paused = true;
  ASSERT_FALSE(set_animations(e, 1, {paused}));
  EXPECT_DOUBLE_EQ(e.animations.at(1)[0].held_time, 1.2);
  ASSERT_FALSE(advance_engine(e, 6.2));
  ASSERT_FALSE(set_animations(e, 1, {anim("a", kFade, 10)}));
  EXPECT_DOUBLE_EQ(local_time(e, e.animations.at(1)[0]), 1.2);

  auto held2 = anim("h", kFade, 2);
  held2.paused = true;
  auto e2 = new_motion_engine();
  ASSERT_FALSE(set_animations(e2, 5, {anim("h", kFade, 2)}));
  start_frame(e2, 0);
  ASSERT_FALSE(advance_engine(e2, 1));
  ASSERT_FALSE(set_animations(e2, 5, {held2}));
  auto held4 = anim("h", kFade, 4);
  held4.paused = true;
  ASSERT_FALSE(set_animations(e2, 5, {held4}));
  EXPECT_DOUBLE_EQ(e2.animations.at(5)[0].held_time, 2);
  ASSERT_FALSE(advance_engine(e2, 2));
  EXPECT_FALSE(e2.animating.count(5));  // a held record is not live
}

TEST(EngineAnimations, LaterAnimationsComposeOverEarlierOnes) {
  auto e = new_motion_engine();
  auto late = anim("dim", kDim, 1);
  late.delay = 5;
  ASSERT_FALSE(set_animations(e, 1, {anim("fade", kFade, 10), late}));
  start_frame(e, 0);
  ASSERT_FALSE(advance_engine(e, 2));
  EXPECT_NEAR(motion_current_value(e, 1, P::Opacity)->ch[0], 0.2, 1e-12);  // only fade has an effect
  ASSERT_FALSE(advance_engine(e, 5.5));
  EXPECT_NEAR(motion_current_value(e, 1, P::Opacity)->ch[0], 0.75, 1e-12);  // dim wins
}

TEST(EngineAnimations, PlayedAnimationsEnd) {
  auto e = new_motion_engine();
  ASSERT_FALSE(advance_engine(e, 4));
  auto exit = anim("out", kFade, 0.3);
  exit.delay = 0.2;
  const auto end = play_animations(e, 2, {exit});
  ASSERT_TRUE(end);
  EXPECT_DOUBLE_EQ(*end, 4.5);
  auto endless = anim("out", kFade, 1);
  endless.iteration_count = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(play_animations(e, 2, {endless}));

  // Draining the changes marks declared records as started, never played ones.
  auto d = new_motion_engine();
  ASSERT_FALSE(set_animations(d, 1, {anim("in", kFade, 1)}));
  start_frame(d, 0);
  ASSERT_TRUE(play_animations(d, 1, {anim("out", kDim, 1)}));
  take_motion_changes(d);
  EXPECT_TRUE(d.animations.at(1)[0].started);
  EXPECT_FALSE(d.animations.at(1)[1].started);
}

TEST(EngineAnimations, AnimatedPropertiesDoNotTransition) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, *parse_transition_list("opacity 1s")));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0.2, 0, 0, 0}, 0}, P::Opacity}));
  ASSERT_FALSE(set_animations(e, 1, {anim("fade", kFade, 10)}));
  start_frame(e, 0);
  ASSERT_FALSE(advance_engine(e, 1));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0.9, 0, 0, 0}, 0}, P::Opacity}));
  EXPECT_TRUE(e.running.empty());  // the animation drives it: set at once
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

TEST(EngineAnimations, AnimatedPropertyHandedOverKeepsItsHost) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, *parse_transition_list("opacity 1s linear")));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0, 0, 0, 0}, 0}, P::Opacity}));
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{1, 0, 0, 0}, 0}, P::Opacity}));
  ASSERT_TRUE(hand_over_motion(e, 1, P::Opacity));
  ASSERT_FALSE(set_animations(e, 1, {anim("fade", kFade, 10)}));
  start_frame(e, 0.2);
  take_motion_changes(e);
  // An animation drives the property: the new value is set aside for the
  // motion, which stays with the front end, and the engine shows it.
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0.5, 0, 0, 0}, 0}, P::Opacity}));
  EXPECT_TRUE(e.handed_over.count({1, P::Opacity}));
  EXPECT_TRUE(e.changed.count({1, P::Opacity}));
  EXPECT_EQ(shown_motion_value(e, 1, P::Opacity), (MotionValue{{0.5, 0, 0, 0}, 0}));
  EXPECT_TRUE(e.running.empty());
}

TEST(EngineAnimations, AlternatesAndRestrictionExceptions) {
  auto e = new_motion_engine();
  auto colours = anim("c", kFade, 10);
  // An alternate declaration for the colour, written by hand (the colour link is not installed here).
  auto list = std::make_shared<KeyframeList>();
  Keyframe k;
  k.offset = 1;
  k.values = {{P::Color, MotionValue{{1, 1, 1, 1}, 0}}};
  k.alternate_values = {{P::Color, MotionValue{{0, 0, 0, 1}, 0}}};
  list->frames.push_back(k);
  colours.keyframes = list;
  ASSERT_FALSE(set_animations(e, 1, {colours, anim("o", kFade, 10)}));
  take_motion_changes(e);
  set_animation_alternate(e, 1, false);  // already false: nothing marked
  EXPECT_TRUE(e.changed.empty());
  set_animation_alternate(e, 1, true);
  EXPECT_EQ(e.changed.size(), 1u);
  EXPECT_EQ(e.changed.count({1, P::Color}), 1u);
  EXPECT_EQ(node_animations(e, 1).size(), 2u);
  EXPECT_TRUE(node_animations(e, 99).empty());

  auto r = new_motion_engine();
  r.restricted[static_cast<std::size_t>(P::Opacity)] = true;
  ASSERT_FALSE(set_animations(r, 2, {anim("o", kFade, 1)}));
  start_frame(r, 10);
  EXPECT_FALSE(r.animating.count(2));  // only restricted properties: not live
  set_restriction_exception(r, 2, true);
  EXPECT_TRUE(r.animating.count(2));
  set_restriction_exception(r, 2, true);  // twice: nothing more
  set_restriction_exception(r, 2, false);
  EXPECT_FALSE(r.animating.count(2));
  set_restriction_exception(r, 2, false);  // not an exception: nothing
}

TEST(EngineAnimations, LiveUntilTheActiveEndInclusive) {
  auto e = new_motion_engine();
  auto twice = anim("o", kFade, 1);
  twice.iteration_count = 2;
  ASSERT_FALSE(set_animations(e, 3, {twice}));
  start_frame(e, 10);
  ASSERT_FALSE(advance_engine(e, 12));
  EXPECT_TRUE(e.animating.count(3));
  ASSERT_FALSE(advance_engine(e, 12.001));
  EXPECT_FALSE(e.animating.count(3));
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

TEST(EngineAnimations, WakeTimes) {
  auto e = new_motion_engine();
  auto delayed = anim("d", kFade, 1);
  delayed.delay = 3;
  ASSERT_FALSE(set_animations(e, 1, {delayed}));
  start_frame(e, 0);
  ASSERT_FALSE(advance_engine(e, 1));
  EXPECT_DOUBLE_EQ(*next_wake(e), 3);  // nothing is drawn before, but the delay's end is due

  auto s = new_motion_engine();
  ASSERT_FALSE(set_animations(s, 2, {anim("s", kFade, 2, Easing::step_easing(4, StepPosition::JumpEnd))}));
  start_frame(s, 10);
  ASSERT_FALSE(advance_engine(s, 10.2));
  EXPECT_DOUBLE_EQ(*next_wake(s), 10.5);

  auto c = new_motion_engine();
  ASSERT_FALSE(set_animations(c, 3, {anim("c", kFade, 2)}));
  start_frame(c, 10);
  ASSERT_FALSE(advance_engine(c, 10.2));
  EXPECT_DOUBLE_EQ(*next_wake(c), 10.2);  // continuous: every frame
  ASSERT_FALSE(advance_engine(c, 13));
  EXPECT_FALSE(next_wake(c));  // after its end: nothing more

  auto paused = anim("p", kFade, 2);
  paused.paused = true;
  auto p = new_motion_engine();
  ASSERT_FALSE(set_animations(p, 4, {paused}));
  start_frame(p, 0);
  EXPECT_FALSE(next_wake(p));
  // Held by a bound timeline instead: the source may move at any time.
  set_node_timeline(p, 5, TimelineBinding{1, 9, 0, 0, 100});
  ASSERT_FALSE(set_animations(p, 5, {anim("q", kFade, 2)}));
  EXPECT_TRUE(p.animations.at(5)[0].held);
  EXPECT_EQ(animation_wake(p, 5, p.animations.at(5)[0], P::Opacity), 0);
}

// A segment whose two ends are equal shows nothing new until its far end.
// The implicit ends take the underlying value: the property's base composed
// with the node's animations, or for lists the node's list.
TEST(EngineAnimations, FlatSegmentsWakeAtTheirEnd) {
  const char* kHalfDim = "50% { opacity: 0.5 }";
  const char* kTurnHalf = "50% { transform: rotate(10deg) }";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, double>> animations;  // keyframes, duration; the last is asked
    const char* transform;  // the node's own transform list, if any
    std::optional<double> wake;  // at local time 1 of the last animation, started at 0
  };
  const Case cases[] = {
      {"declared ends equal", {{"from { opacity: 0.3 } to { opacity: 0.3 }", 4}}, nullptr, 4},
      {"implicit ends from the neutral value", {{kHalfDim, 4}}, nullptr, 1},  // 1 -> 0.5 changes
      {"implicit ends over an earlier animation",
       {{"from { opacity: 0.5 } to { opacity: 0.5 }", 10}, {kHalfDim, 4}}, nullptr, 2},
      {"a list equal to the node's own", {{kTurnHalf, 4}}, "rotate(10deg)", 2},
      {"a list that differs from the node's own", {{kTurnHalf, 4}}, "rotate(20deg)", 1},
      {"a list over no list", {{kTurnHalf, 4}}, nullptr, 1},
      {"a list over an earlier animation",
       {{"from { transform: rotate(10deg) } to { transform: rotate(10deg) }", 10}, {kTurnHalf, 4}}, nullptr, 2},
  };
  for (const auto& c : cases) {
    auto e = new_motion_engine();
    if (c.transform) set_transform_value(e, 1, *parse_transform_list(c.transform), true);
    AnimationList list;
    for (const auto& [frames, duration] : c.animations) list.push_back(anim("a" + std::to_string(list.size()), frames, duration));
    ASSERT_FALSE(set_animations(e, 1, list));
    start_frame(e, 0);
    ASSERT_FALSE(advance_engine(e, 1));
    const AnimatedProperty p = std::string_view(c.animations.back().first).find("transform") != std::string_view::npos
                                   ? P::Transform
                                   : P::Opacity;
    EXPECT_EQ(animation_wake(e, 1, e.animations.at(1).back(), p), c.wake) << c.what;
  }

  // A property with no value to compose over (no slot, no neutral value)
  // asks for nothing until it has a base.
  auto w = new_motion_engine();
  ASSERT_FALSE(set_animations(w, 1, {anim("w", "to { font-weight: 700 }", 4)}));
  start_frame(w, 0);
  EXPECT_FALSE(animation_wake(w, 1, w.animations.at(1)[0], P::FontWeight));
  ASSERT_FALSE(start_transition(w, ValueChange{1, std::nullopt, MotionValue{{400, 0, 0, 0}, 0}, P::FontWeight}));
  EXPECT_EQ(animation_wake(w, 1, w.animations.at(1)[0], P::FontWeight), 0);
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

TEST(EngineTimelines, ScrollDrivesHeldAnimations) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_animations(e, 1, {anim("a", kFade, 2)}));
  start_frame(e, 0);
  set_node_timeline(e, 1, TimelineBinding{1, 9, 0, 0, 200});
  report_scroll(e, 9, 0, 50);
  EXPECT_DOUBLE_EQ(e.animations.at(1)[0].held_time, 0.5);
  EXPECT_DOUBLE_EQ(motion_current_value(e, 1, P::Opacity)->ch[0], 0.25);
  take_motion_changes(e);
  report_scroll(e, 9, 0, 50);  // the same position: nothing marked
  EXPECT_TRUE(e.changed.empty());
  report_scroll(e, 9, NAN, 80);  // ignored
  EXPECT_DOUBLE_EQ(e.animations.at(1)[0].held_time, 0.5);
  report_scroll(e, 9, 0, 160);
  EXPECT_DOUBLE_EQ(e.animations.at(1)[0].held_time, 1.6);
  // Removing the binding continues from the reached local time.
  ASSERT_FALSE(advance_engine(e, 10));
  set_node_timeline(e, 1, std::nullopt);
  EXPECT_FALSE(e.animations.at(1)[0].held);
  EXPECT_DOUBLE_EQ(local_time(e, e.animations.at(1)[0]), 1.6);

  auto d = new_motion_engine();
  ASSERT_FALSE(set_animations(d, 2, {anim("a", kFade, 2)}));
  start_frame(d, 0);
  report_scroll(d, 5, 0, 100);
  set_node_timeline(d, 2, TimelineBinding{1, 5, 0, 100, 100});  // a degenerate range
  EXPECT_DOUBLE_EQ(d.animations.at(2)[0].held_time, 2);
  set_timeline_mode(d, 2, 2);  // no entry: nothing
  EXPECT_TRUE(d.timeline_modes.empty());
  forget_motion_node(d, 2);
  EXPECT_TRUE(d.timeline_bindings.empty());
  EXPECT_TRUE(d.source_dependents[5].empty());
}

TEST(EngineTimelines, TranslationDrivesWhenTheSourceHasAMode) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_animations(e, 1, {anim("a", kFade, 1)}));
  start_frame(e, 0);
  ASSERT_FALSE(start_transition(e, ValueChange{7, std::nullopt, MotionValue{{30, 0, 0, 0}, 0}, P::Translate}));
  set_timeline_mode(e, 7, 1);  // the horizontal translation drives
  set_node_timeline(e, 1, TimelineBinding{0, 7, 0, 0, 100});
  EXPECT_DOUBLE_EQ(e.animations.at(1)[0].held_time, 0.3);
  // While a commit applies styles the translation does not drive; the end of
  // the commit lets it drive again.
  e.styled = true;
  ASSERT_FALSE(start_transition(e, ValueChange{7, std::nullopt, MotionValue{{60, 0, 0, 0}, 0}, P::Translate}));
  refresh_node_timeline(e, 1);
  EXPECT_DOUBLE_EQ(e.animations.at(1)[0].held_time, 0.3);
  finish_commit(e);
  EXPECT_FALSE(e.styled);
  ASSERT_FALSE(start_transition(e, ValueChange{7, std::nullopt, MotionValue{{70, 0, 0, 0}, 0}, P::Translate}));
  take_motion_changes(e);  // the writers' drain refreshes the bound nodes first
  EXPECT_DOUBLE_EQ(e.animations.at(1)[0].held_time, 0.7);
}

// One commit that gives `node` the timeline name and a new animation.
void join_timeline(MotionEngine& e, NodeKey node, const char* name, AnimationSpec spec) {
  begin_batch(e);
  set_timeline_name(e, node, name);
  ASSERT_FALSE(set_animations(e, node, {std::move(spec)}));
  end_batch(e);
}

TEST(EngineTimelines, NamedTimelinesShareTheirPhase) {
  struct Case {
    AnimationDirection direction;
    double first_frame;
    double start;
  };
  const Case cases[] = {
      {AnimationDirection::Alternate, 5.3, 4.0},          // period 2
      {AnimationDirection::AlternateReverse, 5.3, 4.0},
      {AnimationDirection::Normal, 5.3, 5.0},             // period 1
      {AnimationDirection::Reverse, 7.25, 7.0},
      {AnimationDirection::Normal, 5.9999999999, 5.9999999999},  // within 1e-9 of a whole period
  };
  for (const auto& c : cases) {
    auto e = new_motion_engine();
    join_timeline(e, 1, "t", anim("a", kFade, 1));
    EXPECT_TRUE(e.pending_timelines.count("t"));
    start_frame(e, 0);
    EXPECT_EQ(e.named_timelines.at("t"), 0);
    EXPECT_TRUE(e.pending_timelines.empty());
    ASSERT_FALSE(advance_engine(e, 5));
    auto spec = anim("b", kDim, 1);
    spec.direction = c.direction;
    join_timeline(e, 2, "t", spec);
    EXPECT_TRUE(e.animations.at(2)[0].align);
    start_frame(e, c.first_frame);
    const auto& r = e.animations.at(2)[0];
    EXPECT_FALSE(r.pending);
    EXPECT_FALSE(r.align);
    EXPECT_NEAR(r.start, c.start, 1e-12) << static_cast<int>(c.direction) << " at " << c.first_frame;
  }
}

TEST(EngineTimelines, ANamedTimelineStartsWithItsFirstFrame) {
  auto e = new_motion_engine();
  ASSERT_FALSE(advance_engine(e, 10));
  join_timeline(e, 1, "t", anim("a", kFade, 1));
  // While the timeline waits for its first frame a frame is due now.
  EXPECT_TRUE(has_first_frame_work(e));
  EXPECT_EQ(next_wake(e), 10);
  start_frame(e, 10.3);
  EXPECT_DOUBLE_EQ(e.named_timelines.at("t"), 10.3);
  EXPECT_DOUBLE_EQ(e.animations.at(1)[0].start, 10.3);
  // A node joining later falls onto the moved phase, not onto 10.
  ASSERT_FALSE(advance_engine(e, 12));
  join_timeline(e, 2, "t", anim("b", kFade, 1));
  start_frame(e, 12.5);
  EXPECT_DOUBLE_EQ(e.animations.at(2)[0].start, 12.3);
  EXPECT_NEAR(motion_current_value(e, 2, P::Opacity)->ch[0], 0.2, 1e-9);

  // Two nodes named in the same turn share the start of that turn's frame.
  auto s = new_motion_engine();
  join_timeline(s, 1, "t", anim("a", kFade, 1));
  ASSERT_FALSE(advance_engine(s, 0.4));
  join_timeline(s, 2, "t", anim("b", kFade, 1));
  start_frame(s, 0.7);
  EXPECT_DOUBLE_EQ(s.animations.at(1)[0].start, 0.7);
  EXPECT_DOUBLE_EQ(s.animations.at(2)[0].start, 0.7);
}

TEST(EngineTimelines, RecordsWithoutANamedTimelineKeepTheirOwnStart) {
  auto e = new_motion_engine();
  join_timeline(e, 1, "t", anim("a", kFade, 1));
  start_frame(e, 0);
  ASSERT_FALSE(advance_engine(e, 5));

  // The name disappears in the commit that adds the animation.
  begin_batch(e);
  set_timeline_name(e, 2, "t");
  ASSERT_FALSE(set_animations(e, 2, {anim("b", kFade, 1)}));
  set_timeline_name(e, 2, std::nullopt);
  end_batch(e);
  EXPECT_FALSE(e.animations.at(2)[0].align);
  // A node driven by a bound timeline does not join the named phase.
  set_node_timeline(e, 3, TimelineBinding{1, 9, 0, 0, 100});
  join_timeline(e, 3, "t", anim("c", kFade, 1));
  EXPECT_FALSE(e.animations.at(3)[0].align);
  start_frame(e, 5.3);
  EXPECT_DOUBLE_EQ(e.animations.at(2)[0].start, 5.3);

  // The timeline lives while a node declares its name.
  set_timeline_name(e, 1, std::nullopt);
  EXPECT_TRUE(e.named_timelines.count("t"));  // node 3 still names it
  forget_motion_node(e, 3);
  EXPECT_FALSE(e.named_timelines.count("t"));
  join_timeline(e, 4, "t", anim("d", kFade, 1));
  EXPECT_DOUBLE_EQ(e.named_timelines.at("t"), 5.3);  // a fresh start
}

}  // namespace
}  // namespace motion
