#include "runner/timing/stream_timing.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace runner {

Instant monotonic_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return Instant{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

void StreamTiming::start_measurement(Instant now) {
  std::lock_guard lock(mutex_);
  streams_.clear();
  start_ = now;
  enabled_.store(true, std::memory_order_release);
}

void StreamTiming::mark_stream_arrival(std::uint64_t ticket, Instant now) {
  if (!enabled_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mutex_);
  if (!start_) return;
  streams_[ticket].arrivals.push_back(now);
}

void StreamTiming::consume_message(std::uint64_t ticket, Instant now) {
  if (!enabled_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mutex_);
  if (!start_) return;
  StreamRecord& r = streams_[ticket];
  ++r.messages;
  if (r.arrivals.empty()) return;
  Instant at = r.arrivals.front();
  r.arrivals.pop_front();
  if (r.to_entry.size() >= kMaxTimingSamples) return;
  __int128 wait_ns = (static_cast<__int128>(now.seconds) - at.seconds) * 1'000'000'000 +
                     (static_cast<__int128>(now.nanos) - at.nanos);
  __int128 wait_us = wait_ns / 1000;
  std::uint32_t stored = wait_us < 0 ? 0
                         : wait_us > std::numeric_limits<std::uint32_t>::max()
                             ? std::numeric_limits<std::uint32_t>::max()
                             : static_cast<std::uint32_t>(wait_us);
  r.to_entry.push_back(stored);
}

std::optional<StreamRecord> StreamTiming::record(std::uint64_t ticket) const {
  std::lock_guard lock(mutex_);
  auto it = streams_.find(ticket);
  if (it == streams_.end()) return std::nullopt;
  return it->second;
}

StreamTiming& stream_timing() {
  static StreamTiming timing;
  return timing;
}

std::string percentile_summary(std::span<const std::uint32_t> samples_us) {
  std::vector<std::uint32_t> sorted(samples_us.begin(), samples_us.end());
  std::ranges::sort(sorted);
  const std::size_t n = sorted.size();
  auto at = [&](double q) -> std::uint32_t {
    if (n == 0) return 0;
    auto pos = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * q));
    return sorted[pos == 0 ? 0 : pos - 1];
  };
  auto ms = [](std::uint32_t us) {
    std::string s = std::to_string(us / 1000) + ".";
    std::string frac = std::to_string(us % 1000);
    return s + std::string(3 - frac.size(), '0') + frac;
  };
  return "{\"n\":" + std::to_string(n) + ",\"p50\":" + ms(at(0.5)) + ",\"p95\":" + ms(at(0.95)) +
         ",\"p99\":" + ms(at(0.99)) + ",\"max\":" + ms(n == 0 ? 0 : sorted[n - 1]) + "}";
}

}  // namespace runner
