#include "motion/engine_links.h"

#include <gtest/gtest.h>

namespace motion {
namespace {

TEST(EngineLinksTable, DrivesAnEngine) {
  const EngineLinks& links = engine_links();
  EXPECT_EQ(links.name, "EngineLinks::ALL");
  auto e = new_motion_engine();
  links.begin_batch(e);
  EXPECT_FALSE(links.set_transitions(e, 1, *parse_transition_list("translate -loram-spring(100, 10, 1)")));
  links.end_batch(e);
  EXPECT_FALSE(links.start_transition(e, ValueChange{1, std::nullopt, MotionValue{{0, 0, 0, 0}, 0}, AnimatedProperty::Translate}));
  EXPECT_FALSE(links.start_transition(e, ValueChange{1, std::nullopt, MotionValue{{50, 0, 0, 0}, 0}, AnimatedProperty::Translate}));
  const auto samples = links.spring_samples(e, 1, AnimatedProperty::Translate);
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples->samples.samples.back(), (MotionValue{{50, 0, 0, 0}, 0}));
  EXPECT_TRUE(links.next_wake(e));
  EXPECT_FALSE(links.advance_engine(e, 0.1));
}

}  // namespace
}  // namespace motion
