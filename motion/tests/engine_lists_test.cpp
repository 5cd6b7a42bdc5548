#include <gtest/gtest.h>

#include <cmath>

#include "motion/engine.h"

namespace motion {
namespace {

using P = AnimatedProperty;
TransformList tl(std::string_view t) { return *parse_transform_list(t); }

TEST(EngineLists, TransformTransitions) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, *parse_transition_list("transform 1s")));
  set_transform_value(e, 1, tl("translate(0, 0)"), true);  // first value: shown at once
  EXPECT_TRUE(e.running.empty());
  EXPECT_TRUE(e.changed.empty());
  set_transform_value(e, 1, tl("translate(0, 0)"), false);  // the same at rest: nothing
  EXPECT_TRUE(e.changed.empty());
  set_transform_value(e, 1, tl("translate(100px, 0)"), false);
  ASSERT_EQ(e.running.size(), 1u);
  ASSERT_FALSE(advance_engine(e, 0.5));
  auto mid = transform_motion_value(e, 1);
  ASSERT_TRUE(mid);
  EXPECT_NEAR((*mid)[0].v[0], 100 * ease(Easing::named(EasingKind::Ease), false, 0.5), 1e-9);
  // Back to the start before the end: reversed, shortened by the eased progress.
  set_transform_value(e, 1, tl("translate(0, 0)"), false);
  const auto& m = *e.slots.at({1, P::Transform}).box->motion;
  EXPECT_NEAR(m.time_scale, ease(Easing::named(EasingKind::Ease), false, 0.5), 1e-12);
  e.targets_only = true;
  EXPECT_FALSE(transform_motion_value(e, 1));
  e.targets_only = false;
  ASSERT_FALSE(advance_engine(e, 5));
  EXPECT_TRUE(e.running.empty());
  EXPECT_FALSE(transform_motion_value(e, 1));  // at rest: the computed value stands
}

TEST(EngineLists, SetAtOnceAndCancel) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, *parse_transition_list("all 1s -1s")));
  set_transform_value(e, 1, tl("rotate(10deg)"), false);  // no track: from the default, but no time
  EXPECT_TRUE(e.running.empty());
  auto s = new_motion_engine();
  ASSERT_FALSE(set_transitions(s, 1, *parse_transition_list("all 1s")));
  set_transform_value(s, 1, tl("rotate(10deg)"), false);  // from the empty list
  EXPECT_EQ(s.running.size(), 1u);
  TransformList bad = tl("rotate(10deg)");
  bad[0].v[0] = NAN;
  set_transform_value(s, 1, bad, false);  // refused: cancelled
  EXPECT_TRUE(s.running.empty());
  EXPECT_TRUE(s.transform_tracks.empty());
  EXPECT_EQ(s.changed.count({1, P::Transform}), 1u);
  take_motion_changes(s);
  set_transform_value(s, 2, std::nullopt, false);  // nothing moved it: withdrawn from the changed set
  EXPECT_TRUE(s.changed.empty());
  // Lists that do not interpolate switch at once.
  set_transform_value(s, 3, tl("scale(0)"), true);
  set_transform_value(s, 3, tl("rotate(10deg) translate(1px)"), false);
  EXPECT_TRUE(s.running.empty());
}

TEST(EngineLists, ClipsFiltersAndPaths) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, *parse_transition_list("all 1s linear")));
  set_clip_value(e, 1, *parse_clip_value("circle(10px)"), true);
  set_clip_value(e, 1, *parse_clip_value("circle(20px)"), false);
  ASSERT_FALSE(advance_engine(e, 0.5));
  EXPECT_EQ(clip_motion_value(e, 1)->rx.length.px, 15);
  EXPECT_TRUE(has_motion_or_hold(e, 1, P::ClipPath));
  FilterItem blur;
  blur.kind = FilterKind::Blur;
  blur.amount = 4;
  set_filter_value(e, 1, FilterList{blur}, false);  // from no filter
  EXPECT_EQ(e.running.count({1, P::Filter}), 1u);
  set_path_value(e, 1, parse_path_data("M0 0 L10 0").commands);  // a first path is shown at once
  EXPECT_EQ(e.running.count({1, P::D}), 0u);
  set_path_value(e, 1, parse_path_data("M0 0 L20 0").commands);
  EXPECT_EQ(e.running.count({1, P::D}), 1u);
  EXPECT_TRUE(remove_property_motion(e, 1, P::D));
  EXPECT_TRUE(e.path_tracks.empty());
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

TEST(EngineLists, ListTransitionsBetweenDifferentListsStayWithTheEngine) {
  auto e = new_motion_engine();
  ASSERT_FALSE(set_transitions(e, 1, *parse_transition_list("transform 1s")));
  set_transform_value(e, 1, tl("translate(0, 0)"), true);
  set_transform_value(e, 1, tl("translate(100px, 0)"), false);
  EXPECT_FALSE(hand_over_motion(e, 1, AnimatedProperty::Transform));
  EXPECT_EQ(e.running.size(), 1u);
}

}  // namespace
}  // namespace motion
