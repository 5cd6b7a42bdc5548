#pragma once
// Records that cross the host call interface: the report of outstanding work
// and the reorder event's binary payload; and the shared signal queue that
// other threads append to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct OutstandingWork {
  std::vector<std::string> requests, streams, awaiting, one_shots, failed, busy;
  bool data_ready = false;
  bool poisoned = false;
};
std::string write_outstanding_work(const OutstandingWork& record);

struct ReorderEvent {
  std::string first;
  std::optional<std::string> second;
};
std::optional<std::string> read_prefixed_text(std::string_view bytes, std::size_t& pos);
std::optional<ReorderEvent> decode_reorder_event(std::string_view payload);

// The signals other threads leave for the owner thread. Appends are made
// with the shared record's lock held (the caller's).
struct Signal {
  std::uint64_t kind = 1;  // 0 to 3 carry a name; 4 is an unnamed marker
  std::string name;
  std::uint64_t stamped = 0;
  double time = 0;
};
struct SignalQueue {
  static constexpr std::uint64_t kEventBound = 256;
  std::vector<Signal> entries;
  std::uint64_t event_count = 0;
  std::uint64_t dropped = 0;
};
void queue_signal(SignalQueue& queue, std::string_view name, std::uint64_t stamped, double time);

}  // namespace runner
