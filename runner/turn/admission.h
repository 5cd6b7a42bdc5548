#pragma once
// Admission of requests: the asked-again pass. Something outside a turn
// changed an input that resources read; the caller names the resources to
// ask again and a reason, and the pass brings the runner up to date in one
// go. A refused commit rolls the asked resources back to a failure naming
// the refusal and runs the pass once more for the reads it owed.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/turn/runtime.h"

namespace runner {

// The hold-source failure: that source must answer at once.
TurnError hold_source_error(std::string_view source, std::string_view name);

// What the pass keeps between calls.
struct AdmissionState {
  std::vector<std::uint32_t> asked_again;  // sorted, no duplicates
  std::vector<std::uint32_t> asked_set;    // insertion order, no duplicates
  std::set<std::uint32_t> marked;
  std::vector<std::uint32_t> touched;
  std::uint64_t change_counter = 0;
  // Adds to the asked set unless there already.
  void note_asked(std::uint32_t resource);
};

// The settlement, gates, render, request and send machinery the pass drives,
// and the facts about resources that its roll-back reads.
class AdmissionWork {
 public:
  virtual ~AdmissionWork() = default;
  virtual void settle_measured(Runtime& rt) = 0;
  virtual std::optional<TurnError> settle(Runtime& rt, AdmissionState& state, bool not_own,
                                          std::optional<std::uint32_t> own) = 0;
  virtual std::optional<TurnError> update_gates(Runtime& rt) = 0;
  virtual TurnResult flush_render(Runtime& rt) = 0;
  virtual void start_requests(Runtime& rt, const TurnResult& result, bool poisoned) = 0;
  virtual void queue_owed_sends(Runtime& rt, bool output) = 0;
  virtual void write_epoch_line(Runtime& rt, std::string_view label, const TurnResult& result, bool poisoned) = 0;

  // Resources: families and their live members (in row order), member rows,
  // declared names; failing a row, forgetting its request, settling the
  // pending requests.
  virtual bool is_family(std::uint32_t resource) = 0;
  virtual std::vector<std::uint32_t> live_members(std::uint32_t family) = 0;
  virtual bool is_member_row(std::uint32_t resource) = 0;
  virtual std::string declared_name(std::uint32_t resource) = 0;
  virtual bool numbering_changes() { return false; }
  virtual void fail_resource(Runtime& rt, std::uint32_t resource, std::string_view message) = 0;
  virtual void forget_request(Runtime& rt, std::uint32_t resource) = 0;
  virtual void settle_pending_requests(Runtime& rt) = 0;
};

// The pass label: "<reason> (<n> asked again)".
std::string admission_label(std::string_view reason, std::size_t asked);
// The failure a rolled-back resource shows.
std::string refused_commit_message(std::string_view refusal);

TurnResult admit_requests(Runtime& rt, AdmissionWork& work, AdmissionState& state, std::string_view reason,
                          std::vector<std::uint32_t> asked, std::optional<std::uint32_t> own = std::nullopt,
                          bool own_flag = false, std::span<const std::uint32_t> extra = {});

}  // namespace runner
