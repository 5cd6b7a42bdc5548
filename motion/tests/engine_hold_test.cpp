#include <gtest/gtest.h>

#include "motion/engine.h"

namespace motion {
namespace {

using P = AnimatedProperty;
MotionValue xy(double x, double y = 0) { return MotionValue{{x, y, 0, 0}, 0}; }

MotionEngine engine_with(NodeKey node, std::string_view transitions) {
  auto e = new_motion_engine();
  EXPECT_FALSE(set_transitions(e, node, *parse_transition_list(transitions)));
  EXPECT_FALSE(start_transition(e, ValueChange{node, std::nullopt, xy(10, 0), P::Translate}));
  EXPECT_FALSE(start_transition(e, ValueChange{node, std::nullopt, xy(1, 1), P::Scale}));
  return e;
}

TEST(Holds, BeginUpdateEnd) {
  auto e = engine_with(1, "translate 1s linear");
  ASSERT_FALSE(advance_engine(e, 5));
  EXPECT_EQ(begin_hold(e, 1, P::Translate, std::nullopt, 4).error().kind, EngineError::Kind::ClockWentBackwards);
  EXPECT_FALSE(*begin_hold(e, 2, P::Translate, std::nullopt, 5));  // not adopted
  EXPECT_EQ(begin_hold(e, 1, P::Scale, MotionValue{{1, 1, 2, 0}, 0}, 5).error().kind, EngineError::Kind::InvalidValueShape);
  auto held = begin_hold(e, 1, P::Translate, std::nullopt, 5);
  ASSERT_TRUE(held && *held);
  const HoldKey key = (*held)->first;
  EXPECT_GT(key.token, 0u);
  EXPECT_EQ((*held)->second, xy(10, 0));
  EXPECT_TRUE(*update_hold(e, key, xy(20, 0), 5.05, 5.05));
  EXPECT_EQ(motion_current_value(e, 1, P::Translate), xy(20, 0));
  const auto v = hold_velocity(e, key, 5.05);
  ASSERT_TRUE(v);
  EXPECT_NEAR(v->ch[0], 200, 1e-6);
  // A style change while held only moves the base.
  ASSERT_FALSE(start_transition(e, ValueChange{1, std::nullopt, xy(0, 0), P::Translate}));
  EXPECT_EQ(motion_current_value(e, 1, P::Translate), xy(20, 0));
  EXPECT_TRUE(*end_hold(e, key, std::nullopt, 5.1));
  EXPECT_EQ(e.running.count({1, P::Translate}), 1u);  // returning to the base
  EXPECT_EQ(e.slots.at({1, P::Translate}).box->hold, HoldState::Returning);
  EXPECT_FALSE(*update_hold(e, key, xy(30, 0), 5.2, 5.2));  // the hold has ended
  ASSERT_FALSE(advance_engine(e, 7));
  EXPECT_EQ(motion_current_value(e, 1, P::Translate), xy(0, 0));
}

TEST(Holds, EndingAtTheBase) {
  auto e = engine_with(1, "translate 1s linear");
  auto held = begin_hold(e, 1, P::Translate, std::nullopt, 0);
  ASSERT_TRUE(held && *held);
  EXPECT_TRUE(*end_hold(e, (*held)->first, std::nullopt, 0.1));  // at the base, timed, still
  EXPECT_TRUE(e.running.empty());
  EXPECT_FALSE(e.slots.count({1, P::Translate}) && e.slots.at({1, P::Translate}).box);

  auto s = engine_with(2, "translate -loram-spring(170, 26, 1)");
  auto h = begin_hold(s, 2, P::Translate, std::nullopt, 0);
  ASSERT_TRUE(h && *h);
  EXPECT_TRUE(*end_hold(s, (*h)->first, xy(300, 0), 0.1));  // a spring with velocity runs even at the base
  EXPECT_EQ(s.running.count({2, P::Translate}), 1u);
}

TEST(Holds, AxisLockedBoundedGesture) {
  auto e = engine_with(3, "all 1s");
  const HoldConstraint c{1, 0, 50, 1};
  auto pairs = begin_gesture_hold(e, 3, std::nullopt, c, 0);
  ASSERT_TRUE(pairs && *pairs);
  const auto p = **pairs;
  EXPECT_EQ(p[1].first.token, p[0].first.token + 1);
  EXPECT_TRUE(*update_gesture_hold(e, p, xy(80, 33), MotionValue{{2, 2, 0, 0}, 0}, 0.05, 0.05));
  EXPECT_EQ(motion_current_value(e, 3, P::Translate), xy(50, 0));  // clamped, vertical kept
  EXPECT_EQ(motion_current_value(e, 3, P::Scale), xy(1, 1));      // cannot scale
  const auto v = hold_velocity(e, p[0].first, 0.05);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ch[1], 0);
  EXPECT_EQ(v->ch[0], 0);  // on the bound, pointing outward
  EXPECT_EQ(*hold_velocity(e, p[1].first, 0.05), MotionValue{});
  EXPECT_FALSE(*begin_gesture_hold(e, 99, std::nullopt, c, 0.1));  // not adopted
  EXPECT_EQ(begin_gesture_hold(e, 3, std::nullopt, HoldConstraint{1, 5, 1, 1}, 0.1).error().kind,
            EngineError::Kind::NonFinite);
}

}  // namespace
}  // namespace motion
