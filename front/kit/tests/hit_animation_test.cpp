#include "front/kit/hit_animation.h"

#include <gtest/gtest.h>

namespace front::kit {
namespace {

using W = HitAnimationWatch;

LayerAnimation anim(std::string key, double begin, double duration) {
  LayerAnimation a;
  a.keyPath = std::move(key);
  a.beginTime = begin;
  a.duration = duration;
  return a;
}

TEST(HitAnimation, WhichAnimationsMatter) {
  for (const char* k : {"transform.scale", "position", "bounds.size", "path", "r", "lineWidth", "hidden"})
    EXPECT_TRUE(hit_animation::affects_hit_testing(anim(k, 0, 1))) << k;
  for (const char* k : {"opacity", "radius", "pathLength"})
    EXPECT_FALSE(hit_animation::affects_hit_testing(anim(k, 0, 1))) << k;
  LayerAnimation group;
  group.isGroup = true;
  group.group = {anim("opacity", 0, 1), anim("position", 0, 1)};
  EXPECT_TRUE(hit_animation::affects_hit_testing(group));
  EXPECT_EQ(hit_animation::effective_speed({2, 0.5, 3}), 3);
  EXPECT_EQ(hit_animation::effective_speed({2, 0, 3}), 0);
}

TEST(HitAnimation, Watches) {
  auto a = anim("position", 10, 1);
  EXPECT_EQ(hit_animation::end_time(a), 11);
  EXPECT_EQ(hit_animation::state(a, 10.5, 1), W::active());
  EXPECT_EQ(hit_animation::state(a, 11.04, 1), W::active());  // the 0.05 s grace
  EXPECT_EQ(hit_animation::state(a, 11.06, 1), W::idle());
  EXPECT_EQ(hit_animation::state(a, 8, 2), W::wake(1));
  EXPECT_EQ(hit_animation::state(a, 9.99, 1), W::active());  // a wait of 0.016 s or less
  auto forever = anim("transform", 5, 1);
  forever.repeatCount = INFINITY;
  EXPECT_EQ(hit_animation::end_time(forever), INFINITY);
  EXPECT_EQ(hit_animation::state(forever, 100, 1), W::active());
  EXPECT_EQ(hit_animation::watch({anim("opacity", 0, 1)}, 0, 1), W::idle());
  EXPECT_EQ(hit_animation::watch({anim("position", 20, 1), anim("position", 15, 1)}, 10, 1), W::wake(5));
  EXPECT_EQ(hit_animation::watch({a}, 10.5, 0), W::idle());

  W w = W::wake(3);
  w.combine(W::wake(2));
  EXPECT_EQ(w, W::wake(2));
  w.combine(W::idle());
  EXPECT_EQ(w, W::wake(2));
  w.combine(W::active());
  EXPECT_EQ(w, W::active());
  w.combine(W::wake(1));
  EXPECT_EQ(w, W::active());
}

TEST(HitAnimation, InEffect) {
  auto a = anim("position", 10, 1);
  EXPECT_FALSE(hit_animation::in_effect(a, 5, 1));
  a.fill = LayerAnimation::Fill::backwards;
  EXPECT_TRUE(hit_animation::in_effect(a, 5, 1));
  EXPECT_TRUE(hit_animation::in_effect(a, 10.5, 1));
  EXPECT_FALSE(hit_animation::in_effect(a, 12, 1));
  a.fill = LayerAnimation::Fill::forwards;
  EXPECT_TRUE(hit_animation::in_effect(a, 12, 1));
}

}  // namespace
}  // namespace front::kit
