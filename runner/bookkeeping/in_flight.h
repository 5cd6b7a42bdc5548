#pragma once
// The in-flight table: every request the runtime has sent and not yet
// settled, in pending slots threaded into one list in push order, indexed by
// ticket and by target, with the side lists the turn reads (socket slots,
// cancel cells, retired tickets) and an undo journal for refused commits.
// Owner thread only; the cancel cell is the one piece other threads touch.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "plan/value.h"

namespace runner {

using Ticket = std::uint64_t;

// What a request feeds: a resource row, a send of the plan, or a two-word
// target of another subsystem. Compared and hashed by kind and words.
struct RequestTarget {
  enum class Kind : std::uint8_t { Resource, Send, Other };
  Kind kind = Kind::Resource;
  std::uint64_t first = 0;
  std::uint64_t second = 0;  // only for Other

  static RequestTarget resource(std::uint64_t row) { return {Kind::Resource, row, 0}; }
  static RequestTarget send(std::uint64_t index) { return {Kind::Send, index, 0}; }
  static RequestTarget other(std::uint64_t a, std::uint64_t b) { return {Kind::Other, a, b}; }
  bool operator==(const RequestTarget& o) const {
    return kind == o.kind && first == o.first && (kind != Kind::Other || second == o.second);
  }
};

struct RequestTargetHash {
  std::size_t operator()(const RequestTarget& t) const noexcept;
};

// A cell any thread may set once, to the text that cancels the request.
class CancelCell {
 public:
  // True when this call set the cell; a cell already set keeps its text.
  bool set(std::string text);
  bool is_set() const { return set_.load(std::memory_order_acquire); }
  // The text, once set (empty before).
  std::string text() const;

 private:
  mutable std::mutex lock_;
  std::string text_;
  std::atomic<bool> set_{false};
};

// The socket byte of a request: two values mark a request that is not a
// socket; every other value is a socket that the turn's socket pump serves.
namespace socket_state {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kNotSocket = 1;
inline constexpr std::uint8_t kConnecting = 2;
inline constexpr std::uint8_t kOpen = 3;
inline constexpr std::uint8_t kClosing = 4;
}  // namespace socket_state
inline bool is_socket(std::uint8_t state) {
  return state != socket_state::kNone && state != socket_state::kNotSocket;
}

// The record kept in a pending slot. The table reads the ticket, the target,
// the socket byte and the cancel cell; the rest belongs to the request's
// sender and is copied whole by the journal.
struct InFlightRequest {
  Ticket ticket = 0;
  RequestTarget target;
  std::uint8_t socket = socket_state::kNone;
  std::shared_ptr<CancelCell> cancel;
  // What the sender keeps with the request: a short label (its kind and
  // what it asks) and the values it was asked with.
  std::string label;
  std::vector<plan::Value> arguments;
  // The arguments it was first asked with, once a member's newer arguments
  // replaced them.
  std::optional<std::vector<plan::Value>> first_arguments;
};

// The slots of one target in order: one index inline, two or more as a list.
using TargetSlots = std::variant<std::size_t, std::vector<std::size_t>>;

class InFlightTable {
 public:
  struct CancelEntry {
    std::shared_ptr<CancelCell> cell;
    std::size_t live = 0;
  };

  InFlightTable() = default;
  InFlightTable(const InFlightTable&) = delete;
  InFlightTable& operator=(const InFlightTable&) = delete;

  // Changes (journaled while a checkpoint is open).
  void push_in_flight(InFlightRequest request);
  std::optional<InFlightRequest> remove_request_index(Ticket ticket);
  std::optional<InFlightRequest> remove_target_slot(const RequestTarget& target);
  InFlightRequest* rekey_ticket(Ticket old_ticket, Ticket new_ticket);
  InFlightRequest* in_flight_slot(Ticket ticket);
  InFlightRequest* target_slot_mut(const RequestTarget& target);
  void clear_in_flight();

  // Reads.
  const InFlightRequest* in_flight_index_of(Ticket ticket) const;
  bool has_ticket(Ticket ticket) const { return tickets_.contains(ticket); }
  std::optional<TargetSlots> resource_key_lookup(const RequestTarget& target) const;
  bool resource_key_contains(const RequestTarget& target) const {
    return targets_.contains(target);
  }
  std::vector<const InFlightRequest*> slots_for_target(const RequestTarget& target) const;
  // The live requests in pending-list (push) order.
  std::vector<const InFlightRequest*> pending() const;
  std::size_t live_count() const { return live_; }
  // The slot index of a ticket (for tests of slot reuse).
  std::optional<std::size_t> slot_of(Ticket ticket) const;

  // Side lists.
  std::vector<Ticket> socket_tickets() const;
  const std::vector<std::size_t>& socket_slots() const { return sockets_; }
  const std::vector<CancelEntry>& cancel_cells() const { return cancels_; }
  const std::vector<Ticket>& retired_tickets() const { return retired_; }
  bool all_retired() const { return all_retired_; }
  // Takes the retired tickets and the all-retired flag, emptying the list
  // and clearing the flag.
  std::pair<std::vector<Ticket>, bool> take_retired();

  // Teardown: when requests are live, appends one abandon event listing
  // their tickets in list order, then clears the table.
  void abandon_in_flight();
  // The abandon events appended so far (each the tickets of one teardown).
  const std::vector<std::vector<Ticket>>& abandon_events() const { return abandon_events_; }

  // Checkpoints.
  std::size_t begin_in_flight_journal();
  void commit_in_flight_journal();
  void rollback_in_flight_journal(std::size_t mark);
  std::size_t journal_depth() const { return depth_; }
  std::size_t journal_length() const { return journal_.size(); }

  // The canonical text of the table's live state: requests in list order,
  // the socket list, the target index and the cancel counts. Slot numbers
  // and the retired-ticket notices are left out: a rollback may place a
  // request in another slot and marks every gone ticket retired.
  void dump(std::string& out) const;

  // Walks every invariant; an internal fault names the first one broken.
  void check_invariants() const;

 private:
  struct Slot {
    std::optional<InFlightRequest> request;
    std::optional<std::size_t> prev;
    std::optional<std::size_t> next;
  };
  struct Unlinked {
    InFlightRequest request;
    std::optional<Ticket> prev_ticket;
    std::size_t target_position = 0;
    std::optional<std::size_t> socket_position;
  };
  struct Pushed {
    Ticket ticket;
  };
  struct Removed {
    Unlinked where;
  };
  struct Rekeyed {
    Ticket old_ticket;
    Ticket new_ticket;
  };
  struct Mutated {
    InFlightRequest copy;
    Ticket ticket;
  };
  struct Cleared {
    std::vector<InFlightRequest> copies;
  };
  using JournalEntry = std::variant<Pushed, Removed, Rekeyed, Mutated, Cleared>;

  bool journaling() const { return depth_ > 0; }
  std::size_t take_slot();
  void count_cancel(const std::shared_ptr<CancelCell>& cell);
  void uncount_cancel(const std::shared_ptr<CancelCell>& cell);
  void append(InFlightRequest request);
  Unlinked unlink(std::size_t slot);
  void register_target(const RequestTarget& target, std::size_t slot,
                       std::optional<std::size_t> position);
  std::size_t unregister_target(const RequestTarget& target, std::size_t slot);
  std::size_t first_slot_of(const RequestTarget& target) const;
  std::size_t slot_of_ticket(Ticket ticket, const char* label) const;
  void restore_removed(Unlinked where);
  void reset();

  std::optional<std::size_t> head_;
  std::optional<std::size_t> tail_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> free_;
  std::vector<std::size_t> sockets_;
  std::vector<CancelEntry> cancels_;
  std::vector<Ticket> retired_;
  std::vector<JournalEntry> journal_;
  std::unordered_map<Ticket, std::size_t> tickets_;
  std::unordered_map<RequestTarget, TargetSlots, RequestTargetHash> targets_;
  std::vector<std::vector<Ticket>> abandon_events_;
  std::size_t live_ = 0;
  std::size_t depth_ = 0;
  bool all_retired_ = false;
};

}  // namespace runner
