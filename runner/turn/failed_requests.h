#pragma once
// Settling a request that ended in failure: the failure is recorded where
// the plan sees it, one log line says what failed and what follows, and
// the asked-again pass runs; a resource whose own inputs changed while its
// request was in flight is asked again at once ("a kept read").

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/bookkeeping/in_flight.h"
#include "runner/turn/admission.h"

namespace runner {

// What a request feeds: kind 0 a resource row, any other kind a mutation
// row; kind 2 also carries a generation.
struct RequestKey {
  std::uint8_t kind = 0;
  std::uint32_t index = 0;
  std::uint64_t generation = 0;
  bool is_resource() const { return kind == 0; }
};

// How an ended request failed, as its settlement is handed it: the text, the
// request's name when it has one, and the failure's tag. (The failure a row
// keeps for the plan is `RequestFailure` of the runtime's errors.)
struct FailureReport {
  std::string message;
  std::optional<std::string> request_name;
  std::uint8_t tag = 0;
};

// The facts read from the ended request's in-flight record.
struct FailedRecord {
  std::uint8_t kind_code = 0;  // 253 a fetch
  bool placeholder_backed = false;
  bool fills_placeholders = false;
  bool not_to_be_asked_again = false;
  bool input_changed = false;
  bool store_changed = false;
  bool mark_on_end = false;
  std::uint8_t sticky = 0;
  std::vector<std::string> arguments = {};
  std::optional<std::vector<std::string>> second_arguments = {};
  bool answer_slot_filled = false;
  std::string leading = {};
  std::string driver_key = {};
};

// Flags of `ask_again_in_flight`: bit 0 input changed, bits 8-15 store
// changed, bit 16 mark on end.
inline constexpr std::uint32_t kInputChangedFlag = 1u;
inline constexpr std::uint32_t kStoreChangedFlags = 0xff00u;
inline constexpr std::uint32_t kMarkOnEndFlag = 1u << 16;

// What the failures touch beyond the turn loop's own state.
class FailedRequestHost {
 public:
  virtual ~FailedRequestHost() = default;
  virtual std::optional<FailedRecord> take_in_flight(Ticket handle) = 0;
  virtual bool is_member_row(std::uint32_t resource) = 0;
  virtual void checkpoint_resource(std::uint32_t resource) = 0;
  virtual void forget_request(const RequestKey& key) = 0;
  virtual bool driver_holds(const FailedRecord& record) = 0;
  virtual void keep_failure(const FailedRecord& record, const FailureReport& failure) = 0;
  virtual void or_sticky(std::uint32_t resource, std::uint8_t bits) = 0;
  virtual void retire_answered_slot(const RequestKey& key) = 0;
  virtual std::string label(const RequestKey& key) = 0;
  virtual void update_mutation_waits(std::uint32_t mutation, const FailedRecord* record) = 0;
  virtual void queue_reask(Ticket handle) = 0;
  // Fills the placeholders with the failure, or drops them.
  virtual void settle_placeholders(Ticket handle, const FailureReport* fill) = 0;
  virtual void set_outcome(std::uint32_t resource, std::vector<std::string> arguments,
                           const FailureReport& failure) = 0;
  virtual void inspection_changed(std::uint32_t resource) = 0;
  // The runner's change flag.
  virtual void note_change() = 0;
};

// Who the runner works for while it settles: the request's cause.
struct Provenance {
  std::string kind = "app";
  std::optional<std::uint64_t> cause;
  friend bool operator==(const Provenance&, const Provenance&) = default;
};

struct FailedRequestState {
  std::map<std::uint32_t, FailureReport> mutation_failures;
  std::map<std::uint32_t, std::uint64_t> newest_generation;
  std::map<std::uint32_t, bool> asked_again_in_flight;  // per resource
  std::map<Ticket, Provenance> provenance;
  Provenance current;
};

// The combination of two pass outputs: the later one's changes follow.
TurnOutput combine_outputs(const TurnOutput& earlier, const TurnOutput& later);

TurnResult settle_failed_request(Runtime& rt, AdmissionWork& work, AdmissionState& admission,
                                 FailedRequestState& state, FailedRequestHost& host, Ticket handle,
                                 const RequestKey& key, const FailureReport& failure, bool may_reask);
TurnResult ask_again_in_flight(Runtime& rt, AdmissionWork& work, AdmissionState& admission,
                               FailedRequestState& state, FailedRequestHost& host, const RequestKey& key,
                               Ticket handle, std::uint32_t flags, TurnResult previous);
// Settles under the request's provenance, then runs `sweep` unless the
// runner is poisoned; the provenance is restored on every path.
TurnResult settle_failed_request_under_provenance(Runtime& rt, AdmissionWork& work, AdmissionState& admission,
                                                  FailedRequestState& state, FailedRequestHost& host,
                                                  Ticket handle, const RequestKey& key,
                                                  const FailureReport& failure, const std::function<void()>& sweep);

}  // namespace runner
