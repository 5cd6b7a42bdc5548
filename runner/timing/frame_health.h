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
inline constexpr std::uint64_t kHitchMissedDeadline = 1u << 1;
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
