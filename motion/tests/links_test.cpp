#include "motion/links.h"

#include <gtest/gtest.h>

namespace motion {
namespace {

TEST(LinkCells, RefuseUntilFilledThenFilledOnce) {
  auto a = parse_animation_value("fade 1s");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text, kAnimationsUnlinked);
  EXPECT_EQ(parse_transition_value("opacity 1s").error().text, kTransitionsUnlinked);
  EXPECT_EQ(parse_keyframes_value("to { opacity: 1 }").error().text, kAnimationsUnlinked);
  EXPECT_TRUE(register_animation_links());
  EXPECT_FALSE(register_animation_links());
  EXPECT_TRUE(register_transition_links());
  EXPECT_FALSE(register_transition_links());
  EXPECT_EQ(parse_animation_value("fade 1s")->size(), 1u);
  EXPECT_EQ(parse_transition_value("opacity 1s")->size(), 1u);
  EXPECT_EQ(parse_keyframes_value("to { opacity: 1 }")->frames.size(), 1u);
}

}  // namespace
}  // namespace motion
