#pragma once
// The abort sweep: collects every abort whose reason is set (requests in
// flight, keyed signals, the host's own, the wait the runner is in), records
// the reasons and queues the aborted handles for the pump to hand back.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/turn/runtime.h"

namespace runner {

// An abort signal shared with other threads: once aborted, it holds the
// reason (copied by each sweep, never taken).
class AbortCell {
 public:
  void abort(std::string reason);
  // The reason while the state word is zero and a reason is present.
  std::optional<std::string> reason() const;
  void set_state(std::uint32_t state) { state_.store(state, std::memory_order_release); }

 private:
  std::atomic<std::uint32_t> state_{0};
  mutable std::mutex mutex_;
  std::optional<std::string> reason_;
};

struct KeyedSignal {
  std::uint64_t signal = 0;
  std::uint64_t handle = 0;
  std::shared_ptr<AbortCell> cell;
};

struct AbortState {
  std::vector<std::pair<std::uint64_t, std::string>> registrations;  // (signal id, word)
  std::map<std::string, KeyedSignal> keyed;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pending_pairs;  // (signal id, handle)
  std::optional<std::pair<std::uint64_t, std::shared_ptr<AbortCell>>> current_wait;
  std::vector<std::uint64_t> aborted;
  std::map<std::uint64_t, std::string> reasons;
  std::map<std::uint64_t, std::string> waiters;  // handle -> the wait entry it ends
  std::vector<std::string> ended_waits;
};

// The in-flight table and the host as the sweep reads them.
class AbortSources {
 public:
  virtual ~AbortSources() = default;
  // The live slots of the pending list, in list order, with their cells.
  virtual std::vector<std::pair<std::uint64_t, std::shared_ptr<AbortCell>>> in_flight_signals() = 0;
  // The handle of the live in-flight fetch carrying `signal`.
  virtual std::optional<std::uint64_t> fetch_for_signal(std::uint64_t signal) = 0;
  virtual std::vector<std::pair<std::uint64_t, std::string>> host_aborts() { return {}; }
  virtual void host_aborts_taken() {}
  virtual void refresh_keyed_state(std::uint64_t /*handle*/) {}
};

void sweep_in_flight(AbortState& state, AbortSources& sources);

}  // namespace runner
