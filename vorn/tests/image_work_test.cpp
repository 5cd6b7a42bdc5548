#include "vorn/image_work.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/fault.h"

namespace vorn {
namespace {

TEST(ImageWork, CapacityAndRelease) {
  auto registry = ImageWorkRegistry::create(ImageWorkLimits{});
  std::vector<std::shared_ptr<ImageWork>> works;
  for (int i = 0; i < 4; ++i) works.push_back(*registry->start_work());
  EXPECT_EQ(works[0]->id(), 1u);
  EXPECT_EQ(works[3]->id(), 4u);
  EXPECT_EQ(registry->start_work().error().text(), "compressImage: work capacity unavailable");
  release_work(works[0]);
  EXPECT_EQ(works[0]->state(), ImageWorkState::Abandoned);  // released while still created
  EXPECT_EQ(registry->live(), 3u);
  auto fifth = registry->start_work();
  ASSERT_TRUE(fifth);
  EXPECT_EQ((*fifth)->id(), 5u);
  registry->close();
  release_work(*fifth);
  EXPECT_EQ(registry->start_work().error().text(), "compressImage: work capacity unavailable");
}

TEST(ImageWork, AdmittedWorksAreBounded) {
  auto registry = ImageWorkRegistry::create(ImageWorkLimits{});
  for (int i = 0; i < 16; ++i) release_work(*registry->start_work());
  EXPECT_EQ(registry->start_work().error().text(), "compressImage: work capacity unavailable");
}

TEST(ImageWork, PublicationAndOutcome) {
  auto registry = ImageWorkRegistry::create(ImageWorkLimits{});
  auto work = *registry->start_work();
  EXPECT_FALSE(publish_before(*work, deadline_after_ms(1000)));  // not running yet
  ASSERT_TRUE(work->mark_running());
  EXPECT_TRUE(check_trial(*work, "transformImage", deadline_after_ms(1000)));
  ASSERT_TRUE(publish_before(*work, deadline_after_ms(1000)));
  EXPECT_EQ(take_outcome(*work).kind, Outcome::Kind::NotSettled);
  ASSERT_TRUE(work->settle(ImageResult{std::string("jpeg"), std::nullopt, 10, 20}));
  auto outcome = take_outcome(*work);
  ASSERT_EQ(outcome.kind, Outcome::Kind::Result);
  EXPECT_EQ(*(*outcome.value)->first, "jpeg");
  release_work(work);
  EXPECT_EQ(registry->live(), 0u);
}

TEST(ImageWork, LateResultsAndAbandonment) {
  auto registry = ImageWorkRegistry::create(ImageWorkLimits{});
  auto late = *registry->start_work();
  late->mark_running();
  Deadline past = deadline_after_ms(0);
  EXPECT_FALSE(publish_before(*late, past));
  EXPECT_EQ(late->state(), ImageWorkState::Abandoned);
  EXPECT_EQ(take_outcome(*late).kind, Outcome::Kind::Abandoned);
  EXPECT_EQ(check_trial(*late, "transformImage", deadline_after_ms(1000)).error().text(),
            "transformImage: work abandoned");

  auto running = *registry->start_work();
  running->mark_running();
  EXPECT_EQ(take_outcome(*running).kind, Outcome::Kind::Abandoned);
  EXPECT_FALSE(publish_before(*running, deadline_after_ms(1000)));
  auto fresh = *registry->start_work();
  EXPECT_EQ(check_trial(*fresh, "compressImage", past).error().text(),
            "compressImage: timeout: the trial deadline expired");
}

TEST(ImageWork, OwnersAreNumberedAndTheCounterEnds) {
  auto a = ImageWorkRegistry::create(ImageWorkLimits{});
  auto b = ImageWorkRegistry::create(kCodecLimits);
  EXPECT_EQ(b->owner_id(), a->owner_id() + 1);
  EXPECT_EQ(b->limits(), kCodecLimits);
  set_image_owner_counter_for_testing(UINT64_MAX);
  EXPECT_THROW(ImageWorkRegistry::create(ImageWorkLimits{}), base::InternalFault);
  set_image_owner_counter_for_testing(1000);
  EXPECT_TRUE(name_has_dot("a.jpg"));
  EXPECT_FALSE(name_has_dot("ajpg"));
}

}  // namespace
}  // namespace vorn
