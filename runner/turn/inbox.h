#pragma once
// The owner thread's side of the inbox other threads fill: fired waiters'
// keys go to the request machinery, platform messages ("loram-event:",
// "loram-wake:", "loram-wake-expired:", ...) to their handlers, then the
// queued wakes run. A pass that fails stops the pump and puts the items
// not taken back at the front.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/turn/wakes.h"

namespace runner {

// Inbox item kinds.
enum class InboxKind : std::int64_t { Waiter = 0, Payload = 1, Platform = 2, OneWaiter = 3, Marker = 4 };

// The plan's wake row for an extension and event, with its kind text.
struct WakeRowMatch {
  WakeEvent event;
  std::string kind;
};

class PumpHost {
 public:
  virtual ~PumpHost() = default;
  virtual void pump_begins() {}
  // Delivers the collected fired waiters' keys (one pass, reason "changed").
  virtual TurnResult deliver_clock_waiters(Runtime& rt, const std::vector<std::string>& keys) = 0;
  virtual void release_waiting_slots(Runtime&, std::string_view /*key*/) {}
  virtual std::vector<std::string> expand_payload(std::string_view payload) = 0;
  // "event", "hydrate", "state", "choice", "foreground-service".
  virtual void platform_hook(std::string_view hook, std::string_view payload, std::uint32_t word1, double word2) = 0;
  virtual bool own_module_answers(std::string_view extension) = 0;
  virtual std::optional<WakeRowMatch> find_wake_row(std::string_view extension, std::string_view event) = 0;
  virtual bool page_wake_flag() { return false; }
  virtual TurnResult expire_current_wake(Runtime& rt) = 0;
  virtual std::optional<TurnError> pending_failure() { return std::nullopt; }
};

struct PumpRun {
  std::vector<TurnOutput> results;
  std::optional<TurnError> error;
};

PumpRun pump_inbox(Runtime& rt, WakeState& wakes, WakeHost& wake_host, PumpHost& host);

// Puts items back at the front of the inbox: recounts the event messages,
// leaves one marker, sets the fired-waiter flag when one is queued and
// signals the host.
void put_back_inbox(SessionCells& cells, std::vector<OutboxEntry> items);

}  // namespace runner
