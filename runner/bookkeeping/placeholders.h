#pragma once
// Answers remembered by key while their request is in flight: a keyed entry
// holds a placeholder naming the request until the answer fills it or the
// request goes away; at most 32 filled cells are kept per key. Beside them,
// the lookups made around requests (handles to their rows, a twin request
// with the same arguments) and the claim of a reply cell.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "plan/value.h"

namespace runner {

// What a pending cell waits for; cells compare requests by identity.
struct PendingRequest {};
using RequestRef = std::shared_ptr<const PendingRequest>;

struct KeyCell {
  struct Pending {
    RequestRef request;
  };
  struct Failure {
    std::string message;
    std::optional<std::string> detail;
    std::uint8_t code = 0;
  };
  struct Cleared {};
  std::variant<Pending, plan::Value, Failure, Cleared> state;

  bool filled() const {
    return std::holds_alternative<plan::Value>(state) || std::holds_alternative<Failure>(state);
  }
  bool waits_for(const RequestRef& r) const {
    const auto* p = std::get_if<Pending>(&state);
    return p && p->request == r;
  }
};

struct KeyedEntry {
  std::string key;
  std::string second;
  std::vector<plan::Value> arguments;
  KeyCell cell;
};

class PlaceholderTable {
 public:
  static constexpr std::size_t kFilledPerKey = 32;

  std::vector<RequestRef>& pending() { return pending_; }
  const std::vector<KeyedEntry>& entries() const { return *entries_; }
  // Shares the entry list (readers may hold it while the table changes).
  std::shared_ptr<const std::vector<KeyedEntry>> share() const { return entries_; }
  // The entry list for change, copied first when another holder shares it.
  std::vector<KeyedEntry>& entries_for_change();

  // The answer is a value or a failure.
  void fill_request_placeholders(const RequestRef& request, const KeyCell& answer);
  void drop_request_placeholders(const RequestRef& request);

 private:
  std::vector<RequestRef> pending_;
  std::shared_ptr<std::vector<KeyedEntry>> entries_ = std::make_shared<std::vector<KeyedEntry>>();
};

// The request table that callers keep: handles with their slot index, and
// the rows in flight with the arguments they were sent with.
struct InFlightRow {
  std::uint64_t handle = 0;
  std::uint64_t slot = 0;
  std::vector<plan::Value> arguments;
};
struct RequestTable {
  std::unordered_map<std::uint64_t, std::uint64_t> slots;  // handle to slot index
  std::vector<InFlightRow> in_flight;
};

struct HandleLookup {
  std::uint64_t handle = 0;
  bool found = false;
  std::uint64_t slot = 0;
  bool operator==(const HandleLookup&) const = default;
};
std::vector<HandleLookup> lookup_requests(const RequestTable& table,
                                          const std::vector<std::uint64_t>& handles);
// (found, position): the first in-flight row of the handle's slot with equal
// arguments, or (false, the number of rows).
std::pair<bool, std::size_t> find_in_flight_twin(const RequestTable& table, std::uint64_t handle,
                                                 const std::vector<plan::Value>& arguments);

// A reply cell shared with the threads that deliver replies.
struct ReplyCell {
  enum class Mode : std::uint8_t { OneShot = 0, Repeatable = 1 };
  explicit ReplyCell(Mode m) : mode(m) {}
  const Mode mode;
  std::mutex lock;
  bool claimed = false;
};
std::shared_ptr<ReplyCell> claim_reply_cell(const std::shared_ptr<ReplyCell>& cell);

}  // namespace runner
