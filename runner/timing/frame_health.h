#pragma once
// Frame-health history: the ring of the last 16 hitches (frames that came
// late) with their conversions, and the histogram buckets of frame times.

#include <array>
#include <cstdint>
#include <optional>

namespace runner {

inline constexpr std::int32_t kNoRelativeTime = INT32_MIN;

// Nanoseconds to microseconds, rounding half up, saturating.
std::uint32_t to_us(std::uint64_t ns, bool& clamped);
// A time relative to `at_ns` in signed microseconds, saturating at
// +-2147483647; none stays none.
std::int32_t relative_us(std::optional<std::uint64_t> t_ns, std::uint64_t at_ns, bool& clamped);

struct HitchWork {
  std::uint32_t capture = 0;
  std::int32_t began_us = kNoRelativeTime, finished_us = kNoRelativeTime, target_us = kNoRelativeTime,
               queued_us = kNoRelativeTime, owner_began_us = kNoRelativeTime, owner_finished_us = kNoRelativeTime,
               landed_us = kNoRelativeTime;
  std::uint32_t operations = 0;
};

struct Hitch {
  std::uint64_t at_ns = 0;
  std::uint64_t flags = 0;
  std::uint32_t sequence = 0, capture = 0, generation = 0;
  std::int32_t target_us = kNoRelativeTime;
  std::uint32_t period_us = 0, requested_period_us = 0, gap_us = 0, callback_us = 0, before_gap_us = 0,
                before_callback_us = 0;
  std::int32_t after_at_us = kNoRelativeTime;
  std::uint32_t after_gap_us = 0, after_callback_us = 0;
  HitchWork work;
  std::int32_t frame_start_us = kNoRelativeTime;
};

inline constexpr std::uint64_t kHitchLate = 1u << 0;
inline constexpr std::uint64_t kHitchDoneBeforeDeadline = 1u << 1;
inline constexpr std::uint64_t kHitchAfterFilled = 1u << 3;
inline constexpr std::uint64_t kHitchClamped = 1u << 6;

// What the collector knows of a hitch when it pushes it.
struct HitchReport {
  std::uint64_t at_ns = 0;
  std::uint64_t flags = 0;
  std::uint32_t capture = 0, generation = 0;
  std::optional<std::uint64_t> target_ns;
  std::uint64_t period_ns = 0, requested_period_ns = 0, gap_ns = 0, callback_ns = 0, before_gap_ns = 0,
                before_callback_ns = 0;
  std::optional<std::uint64_t> frame_start_ns;
};

struct HitchRing {
  static constexpr std::size_t kSize = 16;
  std::array<Hitch, kSize> entries{};
  std::uint32_t write_index = 0;
  std::uint32_t stored = 0;
  std::uint64_t overwritten = 0;
  std::uint32_t counter = 0;
  struct Pending {
    bool valid = false;
    std::uint32_t index = 0;
  };
  Pending newest, older;
};

void push_hitch(HitchRing& ring, const HitchReport& report);

// The histogram bucket of a duration: half-millisecond buckets below the
// split, then one bucket per doubling.
std::uint32_t interval_bucket(std::uint64_t ns);
std::uint32_t slack_bucket(std::uint64_t ns);

}  // namespace runner

namespace runner {

// A held frame's detail, carried into the hitch of a late frame.
struct HeldFrameDetail {
  std::uint64_t at_ns = 0;
  bool explicit_hold = false;
};

// Folds frame observations into counters, histograms and the hitch ring.
struct FrameCollector {
  static constexpr std::size_t kIntervalBuckets = 112;
  static constexpr std::size_t kSlackBuckets = 32;
  static constexpr std::size_t kFrameCountBuckets = 33;

  bool measuring = true;
  std::uint32_t capture = 0, generation = 0;
  // Counters (all saturating).
  std::uint64_t callbacks = 0, measured_frames = 0, runs = 0, intervals = 0, interval_sum_ns = 0,
                longest_interval_ns = 0, cadence_changes = 0, pacing_changes = 0, missed_frames = 0,
                frames_per_interval_changes = 0, restricted_intervals = 0, skipped_refreshes = 0,
                histogram_overflows = 0, worked_frames = 0, done_before_deadline = 0, out_of_order = 0,
                requested_slots = 0, missed_slots = 0;
  std::uint64_t last_arrival_ns = 0;
  bool running = false;
  // The previous frame, for the next interval.
  std::optional<std::uint64_t> previous_arrival_ns, previous_period_ns, previous_interval_ns, previous_slack_ns;
  // The callback state.
  std::optional<std::uint64_t> previous_callback_ns, first_callback_ns, callback_period_ns, callback_requested_ns;
  std::optional<std::uint64_t> cadence_reference_ns, pacing_reference_ns;
  bool pacing_boundary = false;
  std::uint64_t next_slot = 0;
  std::optional<std::uint64_t> last_frames_per_interval;
  std::uint64_t last_deadline_ns = 0, largest_deadline_distance_ns = 0, work_at_largest_ns = 0;
  std::optional<HeldFrameDetail> pending_held, last_held;
  std::array<std::uint32_t, kIntervalBuckets> interval_histogram{};
  std::array<std::uint32_t, kIntervalBuckets> deadline_histogram{};
  std::array<std::uint32_t, kSlackBuckets> slack_histogram{};
  std::array<std::uint32_t, kFrameCountBuckets> frames_per_interval_histogram{};
  HitchRing hitches;
};

// False when the observation is rejected or resets the collector.
bool observe_frame(FrameCollector& c, std::uint64_t arrival_ns, std::uint64_t callback_ns, std::uint64_t done_ns,
                   std::uint64_t period_ns, std::uint64_t deadline_ns, std::uint8_t kind, std::uint64_t extra_flags,
                   std::optional<std::uint64_t> requested_period_ns = std::nullopt);

}  // namespace runner
