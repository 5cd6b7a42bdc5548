#include "runner/settlement/effects.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using plan::Value;

std::shared_ptr<const SharedAnswer> answer(double value, std::optional<std::uint64_t> number, double argument = 1) {
  return std::make_shared<const SharedAnswer>(SharedAnswer{2, {Value::number(argument)}, Value::number(value), number});
}

TEST(Effects, AnswersAreTheSameByObjectNumberOrValue) {
  auto a = answer(5, 1);
  struct Case {
    const char* what;
    std::shared_ptr<const SharedAnswer> previous;
    std::shared_ptr<const SharedAnswer> next;
    bool changed;
  };
  const Case cases[] = {
      {"no previous answer", nullptr, a, true},
      {"the same object", a, a, false},
      {"equal value, same number", answer(5, 1), answer(5, 1), false},
      {"other value, same number", answer(5, 1), answer(6, 1), false},
      {"equal value, other number", answer(5, 1), answer(5, 2), false},
      {"other value, other number", answer(5, 1), answer(6, 2), true},
      {"equal value, one unnumbered", answer(5, 1), answer(5, std::nullopt), false},
      {"other value, unnumbered", answer(5, std::nullopt), answer(6, std::nullopt), true},
      {"other arguments", answer(5, std::nullopt, 1), answer(5, std::nullopt, 2), true},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_changed(c.previous, c.next), c.changed) << c.what;
}

TEST(Effects, SavedEntriesAreTakenWithTheLastInTheirPlace) {
  struct Saved {
    std::uint32_t row;
    std::uint64_t stamp;
  };
  std::vector<Saved> saved = {{1, 10}, {2, 20}, {3, 30}};
  auto taken = take_saved_entry(saved, 1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->stamp, 10u);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].row, 3u);
  EXPECT_EQ(saved[1].row, 2u);
  EXPECT_FALSE(take_saved_entry(saved, 9));
}

TEST(Effects, InspectionSetsAreLeftWithEventsOnlyWhileRecorded) {
  std::set<std::uint32_t> first = {4, 5};
  std::set<std::uint32_t> second = {4};
  std::vector<InspectionEvent> events;
  leave_inspection_sets(first, second, 4, &events);
  EXPECT_EQ(events, (std::vector<InspectionEvent>{{7, 4, 1}, {8, 4, 1}}));
  leave_inspection_sets(first, second, 5, nullptr);
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace runner
