#pragma once
// Small runner operations several routines share: running a bound module
// member inside a dispatch context, the measured-input map, removals from the
// declared registrations and module member lists, key cells and settled
// arguments copied, the driver's held requests listed, and geometry facts
// whose readers are ready.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "plan/value.h"
#include "runner/turn/held_work.h"

namespace runner {

// The runner's current dispatch context (who a module call runs for).
struct DispatchContext {
  std::string owner;
  bool suspends_mode_calls = false;
  friend bool operator==(const DispatchContext&, const DispatchContext&) = default;
};

// Runs `call` with `context` current, sweeps the requests in flight when
// `sweep` is given, and puts the previous context back on every path.
template <class Result>
Result call_bound_member_in_context(std::optional<DispatchContext>& current, DispatchContext context,
                                    const std::function<Result()>& call, const std::function<void()>& sweep) {
  std::optional<DispatchContext> previous = std::exchange(current, std::move(context));
  struct Restore {
    std::optional<DispatchContext>& slot;
    std::optional<DispatchContext>& previous;
    ~Restore() { slot = std::move(previous); }
  } restore{current, previous};
  Result r = call();
  if (sweep) sweep();
  return r;
}

// Measured inputs keyed by (id, optional text), hashed with per-process
// random keys so that outside input cannot pick colliding keys.
struct MeasuredKey {
  std::uint64_t id = 0;
  std::optional<std::string> text;
  friend bool operator==(const MeasuredKey&, const MeasuredKey&) = default;
};
struct MeasuredKeyHash {
  std::size_t operator()(const MeasuredKey& k) const;
};
template <class Entry>
using MeasuredInputs = std::unordered_map<MeasuredKey, Entry, MeasuredKeyHash>;
// An absent text matches only entries without text.
template <class Entry>
const Entry* find_measured_entry(const MeasuredInputs<Entry>& map, std::uint64_t id,
                                 const std::optional<std::string>& text) {
  auto it = map.find(MeasuredKey{id, text});
  return it == map.end() ? nullptr : &it->second;
}

template <class Entry, class Owner>
void remove_owner_entries(std::vector<Entry>& entries, const Owner& owner) {
  std::erase_if(entries, [&](const Entry& e) { return e.owner == owner; });
}
// The test sees the member's record, or an empty record when it has none.
template <class Member, class Record>
void remove_matching_members(std::vector<Member>& members, const std::function<bool(const Record&)>& test) {
  std::erase_if(members, [&](const Member& m) { return test(m.record ? *m.record : Record{}); });
}

// A key cell: a pending request's reference, a value, or owned bytes.
struct PendingReference {
  std::uint64_t request = 0;
  friend bool operator==(const PendingReference&, const PendingReference&) = default;
};
using KeyCell = std::variant<PendingReference, plan::Value, std::vector<std::uint8_t>>;
// A copy: values share their blocks (static texts are left uncounted),
// bytes are copied.
KeyCell clone_key_cell(const KeyCell& cell);

struct SettledArguments {
  std::vector<std::uint64_t> leading;
  std::vector<std::uint8_t> key;
  std::vector<plan::Value> arguments;
  std::optional<KeyCell> answer;
  std::vector<std::uint64_t> references;
  std::array<std::uint64_t, 3> trailing{};
};
SettledArguments clone_settled_arguments(const SettledArguments& args);

// The driver's held requests not yet answered, by label and handle: the
// pending list first (every slot must be live), then the held fetches and
// the fixture replies.
struct PendingSlotView {
  bool live = true;
  Ticket handle = 0;
  std::string label;
  bool answered = false;
  bool driver_held = false;
};
std::vector<std::pair<std::string, Ticket>> iterate_held_requests(const std::vector<PendingSlotView>& pending,
                                                                  const HeldWork& held,
                                                                  const std::function<std::string(Ticket)>& label_of);

// The next geometry fact (in key order, after `after`) whose reading
// resources are all listed already or settled and registered.
template <class Fact>
std::optional<std::pair<std::uint64_t, const Fact*>> next_geometry_fact(
    const std::map<std::uint64_t, Fact>& facts, std::optional<std::uint64_t> after,
    const std::function<std::vector<std::uint32_t>(const Fact&)>& readers,
    const std::function<bool(std::uint32_t)>& ready) {
  auto it = after ? facts.upper_bound(*after) : facts.begin();
  for (; it != facts.end(); ++it) {
    auto rs = readers(it->second);
    if (std::all_of(rs.begin(), rs.end(), ready)) return std::pair{it->first, &it->second};
  }
  return std::nullopt;
}

}  // namespace runner
