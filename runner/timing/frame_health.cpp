#include "runner/timing/frame_health.h"

#include <bit>
#include <limits>

namespace runner {

std::uint32_t to_us(std::uint64_t ns, bool& clamped) {
  std::uint64_t us = ns > std::numeric_limits<std::uint64_t>::max() - 500 ? ns / 1000 : (ns + 500) / 1000;
  if (us > std::numeric_limits<std::uint32_t>::max()) {
    clamped = true;
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(us);
}

std::int32_t relative_us(std::optional<std::uint64_t> t_ns, std::uint64_t at_ns, bool& clamped) {
  if (!t_ns) return kNoRelativeTime;
  bool negative = *t_ns < at_ns;
  std::uint64_t magnitude = negative ? at_ns - *t_ns : *t_ns - at_ns;
  bool c = false;
  std::uint64_t us = to_us(magnitude, c);
  if (us > 2147483647u) {
    clamped = true;
    us = 2147483647u;
  }
  clamped = clamped || c;
  return negative ? -static_cast<std::int32_t>(us) : static_cast<std::int32_t>(us);
}

void push_hitch(HitchRing& ring, const HitchReport& r) {
  if (ring.counter != std::numeric_limits<std::uint32_t>::max()) ++ring.counter;
  bool clamped = false;
  Hitch h;
  h.at_ns = r.at_ns;
  h.sequence = ring.counter;
  h.capture = r.capture;
  h.generation = r.generation;
  h.target_us = relative_us(r.target_ns, r.at_ns, clamped);
  h.period_us = to_us(r.period_ns, clamped);
  h.requested_period_us = to_us(r.requested_period_ns, clamped);
  h.gap_us = to_us(r.gap_ns, clamped);
  h.callback_us = to_us(r.callback_ns, clamped);
  h.before_gap_us = to_us(r.before_gap_ns, clamped);
  h.before_callback_us = to_us(r.before_callback_ns, clamped);
  h.frame_start_us = relative_us(r.frame_start_ns, r.at_ns, clamped);
  h.flags = r.flags | (clamped ? kHitchClamped : 0);
  std::uint32_t index = ring.write_index;
  ring.entries[index] = h;
  ring.write_index = (index + 1) % HitchRing::kSize;
  if (ring.stored < HitchRing::kSize) ++ring.stored;
  else if (ring.overwritten != std::numeric_limits<std::uint64_t>::max()) ++ring.overwritten;
  if (ring.newest.valid && ring.newest.index != index) ring.older = ring.newest;
  else if (ring.older.valid && ring.older.index == index) ring.older.valid = false;
  ring.newest = {true, index};
}

std::uint32_t interval_bucket(std::uint64_t ns) {
  if (ns < 24'000'000) return static_cast<std::uint32_t>(ns / 500'000);
  return 111u - static_cast<std::uint32_t>(std::countl_zero(ns / 24'000'000));
}

std::uint32_t slack_bucket(std::uint64_t ns) {
  if (ns < 12'000'000) return static_cast<std::uint32_t>(ns / 500'000);
  return 87u - static_cast<std::uint32_t>(std::countl_zero(ns / 12'000'000));
}

}  // namespace runner
