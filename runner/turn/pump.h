#pragma once
// Pump completions: the cheap test that lets the host skip a pump, and the
// next completion to settle in a fixed order of sources, aborts handed back
// as failures.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runner/turn/abort_sweep.h"

namespace runner {

inline constexpr std::string_view kAbortedFetchText = "the app aborted the fetch";

struct ArrivedReply {
  std::uint64_t handle = 0;
  std::string record;
};
struct DeadlineEntry {
  std::uint64_t handle = 0;
  std::string text;
  bool done = false;
};
struct PumpQueues {
  std::deque<ArrivedReply> arrived;
  std::deque<ArrivedReply> late;
  std::vector<DeadlineEntry> deadlines;
};

struct CompletionFailure {
  std::string text;
  std::uint8_t tag = 1;  // 1: its own text, 3: the app aborted the fetch
  friend bool operator==(const CompletionFailure&, const CompletionFailure&) = default;
};
struct Completion {
  std::uint64_t handle = 0;
  std::variant<std::string, CompletionFailure> what;  // the reply record, or a failure
};

// What the requests side and the host answer.
class PumpSources {
 public:
  virtual ~PumpSources() = default;
  virtual bool is_request_live(std::uint64_t handle) = 0;
  virtual bool host_has_completion() { return false; }
  virtual std::optional<std::pair<std::uint64_t, std::string>> take_host_completion() { return std::nullopt; }
  virtual void release_waiting_records(std::uint64_t /*handle*/) {}
  // An answer held by the current wait or a pending slot (in list order),
  // skipping answers marked held unless `include_held`.
  virtual bool has_answer(bool include_held) = 0;
  virtual std::optional<std::pair<std::uint64_t, std::string>> take_answer(bool include_held) = 0;
};

bool has_pending_completion(const AbortState& aborts, PumpQueues& queues, PumpSources& sources,
                            bool include_deadlines);
std::optional<Completion> next_completion(AbortState& aborts, PumpQueues& queues, PumpSources& sources,
                                          bool include_deadlines);

}  // namespace runner
