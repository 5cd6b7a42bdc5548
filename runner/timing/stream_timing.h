#pragma once
// Stream timing: while the inspection agent measures streams, when each
// message reached the executor and how long it took to reach the runtime.
// One process-wide state behind one mutex, marked from executor threads.
// And the percentile summary of timing samples for performance reports.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace runner {

struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  bool operator==(const Instant&) const = default;
};

Instant monotonic_now();

inline constexpr std::size_t kMaxTimingSamples = 36000;

struct StreamRecord {
  std::deque<Instant> arrivals;
  std::vector<std::uint32_t> to_entry, to_decode, to_commit;
  std::uint64_t messages = 0, commits = 0, refused = 0, decodes = 0, decoded_bytes = 0, busy_us = 0;
};

class StreamTiming {
 public:
  // Clears the streams and starts measuring now.
  void start_measurement(Instant now = monotonic_now());
  // Called for each message a stream hands on; free of locking until a
  // measurement was ever started.
  void mark_stream_arrival(std::uint64_t ticket, Instant now = monotonic_now());
  // The runtime consumed a message of `ticket`: counts it and records its
  // wait since arrival.
  void consume_message(std::uint64_t ticket, Instant now = monotonic_now());

  std::optional<StreamRecord> record(std::uint64_t ticket) const;
  bool enabled() const { return enabled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> enabled_{false};
  mutable std::mutex mutex_;
  std::optional<Instant> start_;
  std::map<std::uint64_t, StreamRecord> streams_;
};

// The process-wide state.
StreamTiming& stream_timing();

// {"n":N,"p50":A,"p95":B,"p99":C,"max":D}, the figures in milliseconds with
// three decimals.
std::string percentile_summary(std::span<const std::uint32_t> samples_us);

}  // namespace runner
