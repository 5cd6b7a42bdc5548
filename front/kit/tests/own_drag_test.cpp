#include "front/kit/own_drag.h"

#include <gtest/gtest.h>

#include "platform/dispatch/main_queue.h"

namespace front::kit {
namespace {

TEST(OwnDrag, StartRunsLaterAndOnlyForALiveRecord) {
  ASSERT_TRUE(platform::dispatch::adopt_main_thread());
  platform::dispatch::drain_main_queue();
  int started = 0;
  auto record = OwnDrag::make({}, {}, [&] { ++started; });
  EXPECT_EQ(started, 0);  // never inside the maker
  platform::dispatch::drain_main_queue();
  EXPECT_EQ(started, 1);
  platform::dispatch::drain_main_queue();
  EXPECT_EQ(started, 1);
  auto freed = OwnDrag::make({}, {}, [&] { ++started; });
  freed.reset();
  platform::dispatch::drain_main_queue();
  EXPECT_EQ(started, 1);
}

TEST(OwnDrag, TheLastLoadTellsEveryone) {
  OwnDrag::LiftedItem a{1, 2, 3, std::nullopt, std::string("x")};
  OwnDrag::LiftedItem b{1, 2, 3, std::nullopt, std::string("y")};
  EXPECT_FALSE(a == b);
  auto record = OwnDrag::make({a, b}, {{7, a}, {7, b}}, nullptr);
  EXPECT_EQ(record->itemsByProvider.size(), 1u);
  EXPECT_EQ(record->itemsByProvider.at(7), b);
  std::vector<std::string> told;
  record->loading = 2;
  record->end = [&](bool d) { told.push_back(std::string("end ") + (d ? "yes" : "no")); };
  record->contributorEnds.push_back([&](bool d) { told.push_back(std::string("contributor ") + (d ? "yes" : "no")); });
  record->finish_load(false);
  EXPECT_TRUE(told.empty());
  record->finish_load(true);
  EXPECT_EQ(told, (std::vector<std::string>{"end yes", "contributor yes"}));
  record->finish_load(false);  // later finishes only update the outcome
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(record->delivered, false);
  platform::dispatch::drain_main_queue();
}

}  // namespace
}  // namespace front::kit
