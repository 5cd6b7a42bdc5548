#include "front/inline/editor_states.h"

#include <gtest/gtest.h>

namespace front::inline_text {
namespace {

using Range = platform::text::TextRange;

TEST(EditorMeasureStates, WhenANodeMustBeMeasuredAgain) {
  EditorMeasureStates states;
  int view_a = 0, view_b = 0;
  // Never measured: false whatever `force` says.
  for (std::optional<bool> force : {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}})
    EXPECT_FALSE(states.update(4, &view_a, Range{5, 2}, force));

  states.set_reveal(4, &view_a, Range{5, 2});
  EXPECT_EQ(states.take_reveal(4, {1, 2, 3}), std::optional<std::optional<Range>>(Range{5, 2}));
  EXPECT_EQ(states.stamp(4), (EditorStamp{1, 2, 3}));
  EXPECT_FALSE(states.update(4, &view_a, Range{5, 2}, std::nullopt));
  EXPECT_TRUE(states.update(4, &view_a, Range{6, 2}, std::nullopt));
  EXPECT_TRUE(states.update(4, &view_a, Range{5, 2}, true));
  // Not forced: only a new owner with a changed reveal measures again.
  EXPECT_FALSE(states.update(4, &view_a, Range{6, 2}, false));
  EXPECT_TRUE(states.update(4, &view_b, Range{6, 2}, false));
  EXPECT_FALSE(states.update(4, &view_a, Range{5, 2}, false));
  // Two absent reveals are equal.
  states.set_reveal(9, &view_a, std::nullopt);
  states.take_reveal(9, {});
  EXPECT_FALSE(states.update(9, &view_a, std::nullopt, std::nullopt));
}

TEST(EditorMeasureStates, OwnershipAndNodeZero) {
  EditorMeasureStates states;
  int view_a = 0, view_b = 0;
  states.attach(3, &view_a);
  states.set_reveal(3, &view_a, Range{1, 1});
  states.detach(3, &view_b);  // another owner changes nothing
  ASSERT_TRUE(states.state(3).has_value());
  EXPECT_EQ(states.state(3)->reveal, (Range{1, 1}));
  states.detach(3, &view_a);
  EXPECT_FALSE(states.state(3).has_value());

  EXPECT_FALSE(states.take_reveal(0, {1, 1, 1}).has_value());
  EXPECT_FALSE(states.state(0).has_value());
  states.attach(5, &view_a);
  states.clear();
  EXPECT_FALSE(states.stamp(5).has_value());
  EXPECT_FALSE(states.state(5).has_value());
}

}  // namespace
}  // namespace front::inline_text
