#pragma once
// Wakes: occasions on which the platform or a person's action gives the app
// time to run without a frame. Wakes are queued by key, collect the events
// raised on them, run their handlers one at a time, end with an outcome and
// are journaled; commands that need a person are refused while one runs.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/turn/runtime.h"

namespace runner {

enum class WakeKind : std::uint8_t { Device, Wake, Tool, Action, App };
enum class RowState : std::uint8_t { Queued, Running, Completed, Expired, Superseded, Refused };
std::string_view wake_kind_word(WakeKind k);   // "device", "wake", ...
std::string_view wake_log_word(WakeKind k);    // "action" for actions, "wake" otherwise
std::string_view row_state_word(RowState s);

// FNV-1a, 64-bit.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull);
std::uint64_t activation_key_hash(std::string_view key);
std::uint64_t platform_key_hash(std::string_view extension, std::string_view wake_id);

// A row of the plan's wake table as raising reads it.
struct WakeEvent {
  std::uint32_t row = 0;
  std::string extension;
  std::string event;
  std::string handler;
  std::uint32_t limit = 1;  // 0 and 1 both mean one
  double budget = 0;
};

struct InvocationRow {
  std::vector<std::string> arguments;
  std::string key;
  std::uint64_t sequence = 0;
  WakeEvent event;
  bool started = false;
  RowState state = RowState::Queued;
};

struct WakeRecord {
  bool running = false;
  std::vector<InvocationRow> rows;
  std::optional<std::pair<std::string, std::string>> registration;  // extension, wake id
  std::optional<std::string> key;
  std::uint64_t key_hash = 0;
  bool cold = false;
  bool frames_off = false;
  bool report = false;
  double deadline = 0;
  WakeKind kind = WakeKind::Wake;
  double start = 0;
  bool expired = false;
};

struct WakeJournalEntry {
  std::string key;
  std::string outcome;
};

struct WakeState {
  static constexpr std::size_t kJournalBound = 32;
  std::deque<WakeRecord> queue;
  std::optional<WakeRecord> current;
  std::uint64_t raises = 0;
  std::deque<WakeJournalEntry> journal;
  std::vector<WakeJournalEntry> unreported;
  // The provenance handlers run under: the row's sequence while one runs.
  std::optional<std::uint64_t> provenance_row;
  std::optional<WakeKind> provenance_kind;
};

void journal_wake(WakeState& state, std::string key, std::string outcome, bool report);

// Finds the wake with `key_hash` (the current one first, then the queue) or
// queues a new one of `kind`, and with `raise` adds the event's row.
void raise_wake_event(Runtime& rt, WakeState& state, bool raise, const WakeEvent& event,
                      std::vector<std::string> arguments, std::string key, std::uint64_t key_hash, WakeKind kind,
                      bool cold = false, bool frames_off = false);

// The handlers and host hooks wakes need.
class WakeHost {
 public:
  virtual ~WakeHost() = default;
  virtual bool may_start(Runtime&) { return true; }
  virtual TurnResult run_handler(Runtime& rt, const InvocationRow& row) = 0;
  // Whether a running row still has requests, tasks or timers pending.
  virtual bool row_busy(Runtime& rt, const InvocationRow& row) = 0;
  virtual void reply_to_platform(const std::string& extension, const std::string& wake_id, std::string_view outcome) = 0;
};

struct WakeRun {
  std::vector<TurnOutput> results;
  std::optional<TurnError> error;
};
// The short and full outcome words of a finished wake.
std::pair<std::string_view, std::string_view> wake_outcomes(const WakeRecord& wake);

WakeRun run_wakes(Runtime& rt, WakeState& state, WakeHost& host);

// Removes the commands from `first` on that need a person while the
// current provenance is a wake's, logging each refusal.
struct HostCommand {
  std::string name;
  std::vector<std::string> arguments;
};
void refuse_person_commands(Runtime& rt, const WakeState& state, std::vector<HostCommand>& commands,
                            std::size_t first);

}  // namespace runner
