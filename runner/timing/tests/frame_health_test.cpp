#include "runner/timing/frame_health.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(HitchRing, KeepsTheLastSixteen) {
  HitchRing ring;
  for (std::uint64_t i = 0; i < 17; ++i) {
    HitchReport r;
    r.at_ns = 1000 + i;
    r.flags = kHitchLate;
    r.period_ns = 16'666'667;
    r.target_ns = r.at_ns + 1'500;
    push_hitch(ring, r);
  }
  EXPECT_EQ(ring.stored, 16u);
  EXPECT_EQ(ring.overwritten, 1u);
  EXPECT_EQ(ring.entries[0].at_ns, 1016u);  // the 17th overwrote the first
  EXPECT_EQ(ring.entries[0].sequence, 17u);
  EXPECT_EQ(ring.entries[0].period_us, 16667u);
  EXPECT_EQ(ring.entries[0].target_us, 2);  // 1.5 us rounds half up
  EXPECT_EQ(ring.entries[0].after_at_us, kNoRelativeTime);
  EXPECT_EQ(ring.newest.index, 0u);
  EXPECT_EQ(ring.older.index, 15u);
}

TEST(HitchRing, ClampsAndMarksIt) {
  HitchRing ring;
  HitchReport r;
  r.at_ns = 5'000'000'000'000ull;
  r.gap_ns = 10'000'000'000'000'000ull;  // beyond the 32-bit microsecond field
  r.frame_start_ns = 0;                  // far before the arrival
  push_hitch(ring, r);
  EXPECT_EQ(ring.entries[0].gap_us, UINT32_MAX);
  EXPECT_EQ(ring.entries[0].frame_start_us, -2147483647);
  EXPECT_NE(ring.entries[0].flags & kHitchClamped, 0u);
}

TEST(Histograms, BucketsByHalfMillisecondThenDoubling) {
  EXPECT_EQ(interval_bucket(0), 0u);
  EXPECT_EQ(interval_bucket(16'666'667), 33u);
  EXPECT_EQ(interval_bucket(25'000'000), 48u);
  EXPECT_EQ(interval_bucket(48'000'000), 49u);
  EXPECT_EQ(slack_bucket(11'999'999), 23u);
  EXPECT_EQ(slack_bucket(12'000'000), 24u);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

constexpr std::uint64_t kPeriod = 16'666'667;

TEST(FrameCollector, RejectsImpossibleObservations) {
  FrameCollector c;
  EXPECT_FALSE(observe_frame(c, 0, 1, 1, kPeriod, 10, 0, 0));
  EXPECT_FALSE(observe_frame(c, 20, 1, 1, kPeriod, 10, 0, 0));
  EXPECT_FALSE(observe_frame(c, 5, 1, 0, kPeriod, 10, 0, 0));
  EXPECT_EQ(c.callbacks, 0u);
}

TEST(FrameCollector, CountsCadenceChangesPastTheJitter) {
  FrameCollector c;
  std::uint64_t t = 1'000'000'000;
  auto frame = [&](std::uint64_t period) {
    t += period;
    return observe_frame(c, t, t + 1'000, t + 2'000, period, t + 10'000'000, 0, 0);
  };
  EXPECT_TRUE(frame(kPeriod));
  EXPECT_TRUE(frame(kPeriod + 100'000));  // precisely the jitter: no change
  EXPECT_EQ(c.cadence_changes, 0u);
  EXPECT_TRUE(frame(kPeriod + 200'001));  // 100001 ns from the reference
  EXPECT_EQ(c.cadence_changes, 1u);
  EXPECT_EQ(c.callbacks, 3u);
  EXPECT_EQ(c.worked_frames, 3u);
  EXPECT_EQ(c.done_before_deadline, 3u);
}

TEST(FrameCollector, OutOfOrderCallbacksReset) {
  FrameCollector c;
  EXPECT_TRUE(observe_frame(c, 100, 200, 300, kPeriod, 1'000'000, 0, 0));
  EXPECT_FALSE(observe_frame(c, 150, 200, 300, kPeriod, 1'000'000, 0, 0));
  EXPECT_EQ(c.out_of_order, 1u);
}

TEST(FrameCollector, LateFramesBecomeHitchesAndTheNextFrameCompletesThem) {
  FrameCollector c;
  std::uint64_t t = 1'000'000'000;
  // Frames done after their deadline.
  EXPECT_TRUE(observe_frame(c, t, t + 100, t + 20'000'000, kPeriod, t + 10'000'000, 0, 0));
  EXPECT_EQ(c.hitches.stored, 0u);
  t += 3 * kPeriod;  // an interval of three periods: late
  EXPECT_TRUE(observe_frame(c, t, t + 100, t + 20'000'000, kPeriod, t + 10'000'000, 0, 0));
  ASSERT_EQ(c.hitches.stored, 1u);
  EXPECT_NE(c.hitches.entries[0].flags & kHitchLate, 0u);
  EXPECT_EQ(c.hitches.entries[0].after_at_us, kNoRelativeTime);
  t += kPeriod;
  EXPECT_TRUE(observe_frame(c, t, t + 100, t + 20'000'000, kPeriod, t + 10'000'000, 0, 0));
  EXPECT_NE(c.hitches.entries[0].flags & kHitchAfterFilled, 0u);
  EXPECT_EQ(c.hitches.entries[0].after_at_us, 16667);
  EXPECT_EQ(c.missed_frames, 2u);
}

}  // namespace
}  // namespace runner
