#include "runner/timing/frame_health.h"

#include <algorithm>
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

namespace runner {
namespace {

constexpr std::uint64_t kPeriodJitterNs = 100'000;

void add(std::uint64_t& counter, std::uint64_t n = 1) {
  counter = counter > UINT64_MAX - n ? UINT64_MAX : counter + n;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

template <std::size_t N>
void bump(FrameCollector& c, std::array<std::uint32_t, N>& histogram, std::uint32_t bucket) {
  bucket = std::min<std::uint32_t>(bucket, N - 1);
  if (histogram[bucket] == UINT32_MAX) {
    add(c.histogram_overflows);
    return;
  }
  ++histogram[bucket];
}

void complete_pending(FrameCollector& c, HitchRing::Pending& slot, std::uint64_t arrival_ns, std::uint64_t interval_ns,
                      std::uint64_t deadline_ns) {
  if (!slot.valid) return;
  Hitch& h = c.hitches.entries[slot.index];
  if (h.at_ns > arrival_ns) return;
  bool clamped = false;
  h.after_at_us = relative_us(arrival_ns, h.at_ns, clamped);
  h.after_gap_us = to_us(interval_ns, clamped);
  h.after_callback_us = to_us(deadline_ns > arrival_ns ? deadline_ns - arrival_ns : 0, clamped);
  h.flags |= kHitchAfterFilled | (clamped ? kHitchClamped : 0);
  slot.valid = false;
}

void reset_interval_state(FrameCollector& c) {
  c.previous_callback_ns.reset();
  c.pacing_reference_ns.reset();
  c.previous_arrival_ns.reset();
}

}  // namespace

bool observe_frame(FrameCollector& c, std::uint64_t arrival_ns, std::uint64_t callback_ns, std::uint64_t done_ns,
                   std::uint64_t period_ns, std::uint64_t deadline_ns, std::uint8_t kind, std::uint64_t extra_flags,
                   std::optional<std::uint64_t> requested_period_ns) {
  // 1.
  if (arrival_ns == 0 || arrival_ns > deadline_ns || done_ns == 0) return false;
  // 2.
  add(c.callbacks);
  c.last_arrival_ns = arrival_ns;
  c.running = true;
  // 3.
  if (c.measuring) {
    add(c.measured_frames);
    if (!c.previous_arrival_ns) add(c.runs);
    std::uint64_t interval = 0;
    if (c.previous_arrival_ns && c.previous_period_ns && period_ns != 0 && *c.previous_arrival_ns < arrival_ns &&
        distance(*c.previous_period_ns, period_ns) <= kPeriodJitterNs)
      interval = arrival_ns - *c.previous_arrival_ns;
    complete_pending(c, c.hitches.newest, arrival_ns, interval, deadline_ns);
    complete_pending(c, c.hitches.older, arrival_ns, interval, deadline_ns);
    std::uint64_t flags = 0;
    if (c.previous_period_ns && interval * 2 > *c.previous_period_ns * 3) flags |= kHitchLate;
    if (done_ns < deadline_ns) flags |= kHitchDoneBeforeDeadline;
    if (flags) {
      HitchReport r;
      r.at_ns = arrival_ns;
      r.flags = flags | extra_flags;
      if (c.pending_held) {
        r.flags |= c.pending_held->explicit_hold ? (1u << 4 | 1u << 5) : (1u << 4);
      } else if (c.last_held && arrival_ns >= c.last_held->at_ns && period_ns != 0 &&
                 arrival_ns - c.last_held->at_ns <= 2 * period_ns) {
        r.flags |= 1u << 4;
      }
      r.capture = c.capture;
      r.generation = c.generation;
      r.target_ns = deadline_ns;
      r.period_ns = period_ns;
      r.requested_period_ns = requested_period_ns.value_or(period_ns);
      r.gap_ns = interval;
      r.callback_ns = callback_ns > arrival_ns ? callback_ns - arrival_ns : 0;
      r.before_gap_ns = c.previous_interval_ns.value_or(0);
      r.before_callback_ns = c.previous_slack_ns.value_or(0);
      push_hitch(c.hitches, r);
    }
    c.previous_arrival_ns = arrival_ns;
    c.previous_period_ns = period_ns;
    c.previous_interval_ns = interval;
    c.previous_slack_ns = deadline_ns > done_ns ? deadline_ns - done_ns : 0;
    c.pending_held.reset();
  }
  // 4.
  if (kind == 2) add(c.skipped_refreshes);
  bool worked = false;
  if (period_ns != 0) {
    // 5.
    if (c.previous_callback_ns && callback_ns <= *c.previous_callback_ns) {
      add(c.out_of_order);
      reset_interval_state(c);
      return false;
    }
    if (c.cadence_reference_ns && distance(*c.cadence_reference_ns, period_ns) > kPeriodJitterNs)
      add(c.cadence_changes);
    if (c.pacing_reference_ns && distance(*c.pacing_reference_ns, period_ns) > kPeriodJitterNs) {
      add(c.pacing_changes);
      c.pacing_boundary = true;
    }
    c.cadence_reference_ns = period_ns;
    c.pacing_reference_ns = period_ns;
    if (kind != 3) {
      if (requested_period_ns && *requested_period_ns != 0) {
        if (!c.first_callback_ns) c.first_callback_ns = callback_ns;
        double slots = static_cast<double>(callback_ns - *c.first_callback_ns) / static_cast<double>(*requested_period_ns);
        auto s = static_cast<std::uint64_t>(slots + 0.5);
        if (kind == 2) {
          if (s > c.next_slot) {
            add(c.requested_slots, s - c.next_slot);
            add(c.missed_slots, s - c.next_slot);
          }
          c.next_slot = std::max(s, c.next_slot);
        } else if (s >= c.next_slot) {
          add(c.requested_slots, s - c.next_slot + 1);
          add(c.missed_slots, s - c.next_slot);
          c.next_slot = s + 1;
        }
      }
      if (kind == 2) return true;
      if (c.previous_callback_ns) {
        std::uint64_t between = callback_ns - *c.previous_callback_ns;
        add(c.intervals);
        add(c.interval_sum_ns, between);
        c.longest_interval_ns = std::max(c.longest_interval_ns, between);
        bump(c, c.interval_histogram, interval_bucket(between));
        if (!c.pacing_boundary) {
          std::uint64_t frames = std::max<std::uint64_t>(1, (between + period_ns / 2) / period_ns);
          add(c.missed_frames, frames - 1);
          if (c.last_frames_per_interval && *c.last_frames_per_interval != frames) add(c.frames_per_interval_changes);
          c.last_frames_per_interval = frames;
          bump(c, c.frames_per_interval_histogram, static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 32)));
        }
        bool restricted_now = requested_period_ns && period_ns > *requested_period_ns + kPeriodJitterNs;
        bool restricted_before = c.callback_requested_ns && c.callback_period_ns &&
                                 *c.callback_period_ns > *c.callback_requested_ns + kPeriodJitterNs;
        if (restricted_now || restricted_before) add(c.restricted_intervals);
        c.pacing_boundary = false;
      }
      c.previous_callback_ns = callback_ns;
      c.callback_period_ns = period_ns;
      c.callback_requested_ns = requested_period_ns;
      worked = kind == 0 && callback_ns < deadline_ns;
      if (!worked) return true;
    } else {
      return true;
    }
  } else {
    // 6.
    if (kind == 3) {
      reset_interval_state(c);
      return false;
    }
    worked = kind == 0 && callback_ns < deadline_ns;
    if (!worked) return true;
  }
  // 7.
  add(c.worked_frames);
  c.last_deadline_ns = deadline_ns;
  std::uint64_t distance_ns = deadline_ns - callback_ns;
  bump(c, c.deadline_histogram, interval_bucket(distance_ns));
  if (done_ns < deadline_ns) {
    add(c.done_before_deadline);
    bump(c, c.slack_histogram, slack_bucket(deadline_ns - done_ns));
  }
  if (distance_ns >= c.largest_deadline_distance_ns) {
    c.largest_deadline_distance_ns = distance_ns;
    c.work_at_largest_ns = done_ns > callback_ns ? done_ns - callback_ns : 0;
  }
  return true;
}

}  // namespace runner
