#pragma once
// The settle step: brings the plan's derived values and the resource rows
// of a settlement work to a fixed point after a change. A call runs passes;
// a pass runs sweeps; a sweep is one derive sweep (every derive kept or
// evaluated in plan order) and one member loop (the plan's own rows by
// position, then the family refresh, then the rows made at run time in row
// order). A sweep that leaves something undone without progress, or a pass
// asked for past the bound of the row count plus one, ends in `Cycle`.
//
// The member body, the family refresh, the work checks and the finishing
// step belong to the settlement work that drives `settle`; it reaches them
// through `SettleSteps`.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "plan/value.h"
#include "runner/settlement/effects.h"
#include "runner/settlement/errors.h"

namespace plan {
struct Plan;
}

namespace runner {

class ConformCache;

// What the runner keeps of derived values between settlements.
struct DeriveState {
  std::vector<std::optional<plan::Value>> kept;  // one per derive, the last completed settlement's
  std::vector<std::uint8_t> kept_marks;          // may be shorter than the derive count
  std::uint64_t evaluations = 0;                 // one per derive evaluation
  // The last refused route path parameter the evaluator recorded.
  std::optional<RouteParameterRefusal> route_refusal;
};

// A read an evaluation recorded.
struct PlanRead {
  enum class Kind : std::uint8_t { Derive, Resource, Other };
  Kind kind = Kind::Other;
  std::uint32_t index = 0;
  friend bool operator==(const PlanRead&, const PlanRead&) = default;
  friend auto operator<=>(const PlanRead&, const PlanRead&) = default;
};

// Adds reads to a record of reads, each once.
void merge_reads(std::vector<PlanRead>& into, const std::vector<PlanRead>& reads);

// A family's entry in the pass family map: the rows it lists, or, for an
// incremental refresh, whether it is ready and the rows that changed.
struct ListedFamily {
  std::set<std::uint32_t> rows;
  std::vector<std::uint32_t> order;  // the member rows in element order
  std::vector<std::string> keys;     // their key texts, in the same order
  // What the members' gates and arguments read, merged over the members
  // evaluated with recording (one record per argument of the family).
  std::vector<PlanRead> gate_reads;
  std::vector<std::vector<PlanRead>> argument_reads;
};
struct IncrementalFamily {
  bool ready = false;
  std::vector<std::uint32_t> changed;  // sorted
};
using FamilyEntry = std::variant<ListedFamily, IncrementalFamily>;
using PassFamilyMap = std::map<std::uint32_t, FamilyEntry>;

// What a member settled: its arguments and the change counter when its
// answer landed.
struct MemberRecord {
  std::vector<plan::Value> arguments;
  std::shared_ptr<const SharedAnswer> answer;
  std::uint64_t settle_stamp = 0;
  bool kept = false;
  bool ask_again = false;
  bool renew = false;
};

// The members a settlement decides: a static member per plan resource row
// (position = row) and dynamic members for rows made at run time, queued
// by row.
struct SettlementWork {
  std::uint32_t static_count = 0;
  std::vector<std::uint32_t> rows;      // per position: the member's row
  std::vector<std::uint8_t> finished;   // per position
  std::vector<std::optional<MemberRecord>> records;  // per position
  std::vector<std::uint8_t> not_current;             // per position
  std::vector<std::vector<plan::Value>> arguments;    // per position: the argument slot
  std::vector<std::uint8_t> answered;                 // per position
  std::vector<std::uint8_t> asked_for_placeholder;    // per position
  std::vector<std::uint8_t> changed;                  // per position
  std::vector<std::uint8_t> pending;                  // per position: the answer is pending
  std::vector<std::uint8_t> dirty;                    // per position: asked again for a change
  std::vector<std::shared_ptr<const SharedAnswer>> shared;  // per position: the member's answer
  std::vector<std::pair<std::uint32_t, std::uint32_t>> queue;  // (row, position), sorted by row
  bool partial = false;

  // A full work over `row_count` rows, or, with `dirty`, a partial one: the
  // plan's rows and the dirty rows made at run time.
  static SettlementWork full(std::uint32_t static_count, std::uint32_t row_count);
  static SettlementWork partial_over(std::uint32_t static_count, const std::vector<std::uint32_t>& dirty);
  bool has_member(std::uint32_t row) const;
  // The position of a member row; none when the row is no member.
  std::optional<std::uint32_t> position_of(std::uint32_t row) const;
  // Adds row as a dynamic member (nothing when it is one already).
  void add_member(std::uint32_t row);
  // Clears the partial flag and makes every row below `row_count` a member;
  // answers the positions of the members it added.
  std::vector<std::uint32_t> make_full(std::uint32_t row_count);
  bool all_finished() const;
};

struct PassState {
  std::vector<std::optional<plan::Value>> derive_values;  // empty = no value yet in this pass
  std::vector<std::uint8_t> changed;
  std::vector<std::uint8_t> marks;
  std::uint64_t pass_start = 0;  // the change counter when the pass began
  PassFamilyMap families;
};

struct SweepState {
  std::uint32_t row_count = 0;  // rows made later in the sweep wait for the next
  bool family_refresh_done = false;
  bool progress = false;
  bool nothing_postponed = true;
};

// One call's state, handed to the steps.
struct SettleCall {
  SettleCall(SettlementWork& w, std::vector<std::uint32_t>& asked) : work(w), asked_again(asked) {}
  SettlementWork& work;
  std::vector<std::uint32_t>& asked_again;  // lent by the caller
  std::vector<std::uint32_t> asked_at_entry;  // the asked-again list as it was at entry
  bool full = false;                          // the caller asked for a full settlement
  std::optional<std::uint32_t> trigger;       // the row whose change started the work
  std::vector<std::uint32_t> named;           // rows the caller names
  std::vector<std::uint32_t> asked_during_pass;  // the answerers fill it
  std::vector<std::uint32_t> dropped_rows;       // rows the pass dropped from their family
  std::uint32_t pass = 1;
  std::optional<std::uint32_t> pass_bound;
  PassState pass_state;
  SweepState sweep;
};

// A derive's evaluation: its value and mark.
struct DeriveValue {
  plan::Value value;
  std::uint8_t mark = 0;
};

enum class DeriveInputs : std::uint8_t { Unchanged = 0, Changed = 1, Forced = 2 };
enum class MemberOutcome : std::uint8_t { Finished, Postponed };

// The staleness check of a member at the pass end: it holds an answer and a
// member record not marked as kept, and its row changed (`row_changed_at`,
// the change counter of the row's last change) after the record's settle
// stamp, with no live request that would bring a newer answer.
bool member_stale(const std::optional<MemberRecord>& record, bool holds_answer, std::uint64_t row_changed_at,
                  bool live_request);

class SettleSteps {
 public:
  virtual ~SettleSteps() = default;
  virtual std::uint32_t row_count() = 0;
  virtual std::uint64_t change_counter() = 0;
  // Whether an input that the derive's dependency record names changed.
  virtual DeriveInputs derive_inputs_changed(std::uint32_t derive, const SettleCall& call) = 0;
  // Runs the derive's code in plain mode over the pass's values.
  virtual std::expected<DeriveValue, EvaluationFault> evaluate_derive(std::uint32_t derive,
                                                                      const SettleCall& call) = 0;
  // The member body of an unfinished member.
  virtual std::expected<MemberOutcome, RunnerError> member(SettleCall& call, std::uint32_t position) = 0;
  // Refreshes the families once per sweep; answers whether one changed.
  virtual std::expected<bool, RunnerError> refresh_families(SettleCall& call) = 0;
  // The staleness check of a member at the pass end.
  virtual bool stale_member(SettleCall& call, std::uint32_t position) = 0;
  // The family watchers, asked only when the change counter moved in the
  // pass and the work is partial.
  virtual bool watchers_report_change(SettleCall& call) = 0;
  // The pass dropped `row` from its family: forget it as a waiting row and
  // reset its member's answer.
  virtual void forget_dropped(SettleCall& call, std::uint32_t row) = 0;
  // Applies the settled pass to the runner; the last step of a success.
  virtual void finish(SettleCall& call) = 0;
  // A partial work became full for another pass: the member at `position`
  // joined it (its record and answer come from what the runner settled).
  virtual void member_joined(SettleCall&, std::uint32_t /*position*/) {}
};

// Settles `work`. The asked-again list is the runner's, lent for the call.
std::expected<void, RunnerError> settle(const plan::Plan& plan, ConformCache& cache, DeriveState& derives,
                                        SettlementWork& work, std::vector<std::uint32_t>& asked_again,
                                        SettleSteps& steps, bool full = false,
                                        std::optional<std::uint32_t> trigger = std::nullopt,
                                        std::vector<std::uint32_t> named = {});

// One derive sweep over the pass state; exposed for the tests of derives.
std::expected<void, RunnerError> derive_sweep(const plan::Plan& plan, ConformCache& cache, DeriveState& derives,
                                              SettleCall& call, SettleSteps& steps);

}  // namespace runner
