#pragma once
// The settlement work: the runner's settlement state between settlements
// (kept derive values, member records and kept argument lists per row, the
// settled families, the change counter) and `run_settlement_work`, which
// builds a `SettlementWork` over the dirty rows, runs `settle` with the
// member body (admission, gate and arguments, reuse or ask, landing, effects,
// families and keyed lists) and keeps what a successful settlement decided.
//
// The sources a member asks are answered through `SourceAnswers`: the host's
// hooks, or a test's stand-in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan.h"
#include "runner/bookkeeping/in_flight.h"
#include "runner/conform/conform_cache.h"
#include "runner/environment/runner_vm.h"
#include "runner/resources/columns.h"
#include "runner/settlement/ask.h"
#include "runner/settlement/families.h"
#include "runner/settlement/settle.h"
#include "runner/settlement/work/driver_fetches.h"
#include "runner/vm/dependency_tables.h"

namespace runner {

class ResourceTable;

// A value as logs and dumps show it: numbers, quoted texts, lists in
// brackets, records in braces.
std::string settled_value_text(const plan::Value& value);

// Answers the sources the plan's resources name.
class SourceAnswers {
 public:
  virtual ~SourceAnswers() = default;
  virtual AskOutcome ask(std::string_view resource, std::string_view source, std::span<const plan::Value> arguments) = 0;
};

// What the runner keeps of settlement from one settlement to the next. A
// commit that may be refused opens a checkpoint over it
// (`RunnerSettlement::open_state_checkpoint`): an element is copied when a
// settlement first changes it, so that keeping the checkpoint costs what
// changed, not the size of the state.
struct SettledState {
  DeriveState derives;
  std::vector<plan::Value> slots;  // the slot values the last settlement read
  std::vector<std::optional<MemberRecord>> records;                  // per row
  std::vector<std::optional<std::vector<plan::Value>>> kept_arguments;  // per row
  // Per row: the change counter when the row's answer last changed (0:
  // never). A member whose row changed after its record's settle stamp is
  // stale at the pass end.
  std::vector<std::uint64_t> changed_at;
  std::optional<FamilyTable> families;  // present once a settlement completed
  std::vector<std::uint32_t> waiting_rows;
  // Rows failed from outside (a refused commit that asked them): at these
  // arguments they show the failure and are not asked again.
  struct RowFailure {
    std::vector<plan::Value> arguments;
    std::string message;
  };
  std::map<std::uint32_t, RowFailure> failed;
  std::uint64_t change_counter = 0;
  std::uint64_t answer_sequence = 0;
  bool settled = false;
};

// What one run of the settlement work did, for logs and tests.
struct SettlementReport {
  std::uint64_t evaluations = 0;   // derive evaluations
  std::vector<std::string> asks;   // "resource(arguments)" per ask, in order
  std::vector<std::pair<std::uint32_t, std::vector<plan::Value>>> asked;  // the rows asked, with their arguments
  std::vector<std::uint32_t> changed;  // rows whose answer changed
  std::vector<std::string> failures;   // failures landed beside an answer
  // Per family settled: "NAME listed N" (rebuilt from its N members) or
  // "NAME incremental N" (N changed members).
  std::vector<std::string> families;
  std::vector<std::string> replies;  // "resource @ticket" per answer landed from a reply
  std::uint32_t passes = 0;
};

// An open checkpoint over the settled state, as its opener holds it.
struct SettledStateMark {
  std::uint32_t depth = 0;  // 1 for the outermost
  std::uint64_t generation = 0;
};

class RunnerSettlement {
 public:
  // The plan's slots start at their initial values; `rows` must hold at
  // least one row per declared resource.
  RunnerSettlement(const plan::Plan& plan, ResourceTable& rows, std::shared_ptr<SourceAnswers> sources);
  ~RunnerSettlement();
  RunnerSettlement(const RunnerSettlement&) = delete;
  RunnerSettlement& operator=(const RunnerSettlement&) = delete;

  // Brings derives and resources up to date. `dirty` lists the rows made at
  // run time that changed (a partial work); `full` settles every row. The
  // asked-again list is the runner's: rows in it are asked again, and it
  // holds the rows to ask in the next settlement afterwards.
  std::expected<SettlementReport, RunnerError> run_settlement_work(std::vector<std::uint32_t>& asked_again,
                                                                   bool full, std::vector<std::uint32_t> dirty = {},
                                                                   std::optional<std::uint32_t> trigger = std::nullopt);

  const plan::Plan& plan() const { return plan_; }
  ResourceTable& rows() { return rows_; }
  // The current slot values; writing one is an input change that the next
  // settlement reads.
  std::vector<plan::Value>& slots() { return slots_; }
  std::optional<std::uint32_t> slot_named(std::string_view name) const;
  std::optional<std::uint32_t> derive_named(std::string_view name) const;
  std::optional<std::uint32_t> resource_named(std::string_view name) const;

  const SettledState& state() const { return state_; }

  // A checkpoint over the settled state and the slot values written through
  // `write_slot`: kept, or rolled back to what it was when opened.
  // Checkpoints nest; each is closed once, innermost first.
  SettledStateMark open_state_checkpoint();
  void keep_state_changes(const SettledStateMark& mark);
  void roll_back_state(const SettledStateMark& mark);
  std::size_t open_state_checkpoints() const { return opened_.size(); }
  // Writes a slot as a committing step does: an open checkpoint puts the
  // old value back when it rolls back.
  void write_slot(std::uint32_t slot, plan::Value value);
  // The settled value of a derive, or of a resource row's answer.
  std::optional<plan::Value> derive_value(std::uint32_t derive) const;
  std::optional<plan::Value> row_value(std::uint32_t row) const;
  // Fails a row at the arguments it was asked with.
  void fail_row(std::uint32_t row, std::vector<plan::Value> arguments, std::string message);
  // The member rows of a family in family order.
  std::vector<std::uint32_t> family_members(std::uint32_t family) const;
  // The canonical text of the settled state (derive values, member records,
  // families), for comparing states.
  std::string dump() const;

  // Requests whose answers come later are kept in the runner's in-flight
  // table: a member waits for its request's answer instead of asking again.
  // Without a table a pending ask is asked again at the next settlement.
  void track_requests(InFlightTable* table) { in_flight_ = table; }
  // An answer for a request in flight: kept until the next settlement lands
  // it in the row the request feeds, without asking again. Answers the row;
  // a ticket that is not in flight for a resource is refused.
  std::expected<std::uint32_t, std::string> deliver_answer(Ticket ticket, AskOutcome answer);
  std::size_t waiting_answers() const { return replies_.size(); }

  // The automation driver's fixtures and faults on the fetch path; only a
  // start marked for automation installs them.
  void route_fetches(std::optional<DriverFetches> driver) { driver_ = std::move(driver); }
  std::optional<DriverFetches>& driver_fetches() { return driver_; }

  // The steps of `settle`; public for the benchmark and the tests of the
  // member body's parts.
  class Steps;

 private:
  friend class Steps;
  const plan::Plan& plan_;
  ResourceTable& rows_;
  std::shared_ptr<SourceAnswers> sources_;
  std::unique_ptr<RunnerVm> vm_;
  ConformCache conform_;
  std::vector<plan::Value> slots_;
  SettledState state_;
  ResourceColumns columns_;
  // What some code reads, as the bits of its dependency record, kept
  // as a list so that a test costs the reads, not the width of the space.
  struct Reads {
    std::vector<std::uint64_t> bits;
    bool forced = false;  // what it reads cannot be told from its code
  };
  static Reads reads_of(const plan_index::DepRecord& record);
  plan_index::DependencyTables deps_;

  // An answer that arrived for a row's request, waiting for the settlement
  // that lands it.
  struct WaitingReply {
    Ticket ticket = 0;
    std::vector<plan::Value> arguments;  // what the request asked with
    AskOutcome answer;
  };
  InFlightTable* in_flight_ = nullptr;
  std::map<std::uint32_t, WaitingReply> replies_;  // by row
  std::optional<DriverFetches> driver_;

  // The checkpoint: per element, the generation of the checkpoint that
  // copied it last; the copies in the order taken.
  template <class T>
  struct Copy {
    std::size_t index;
    T value;
  };
  struct DeriveCopy {
    std::optional<plan::Value> kept;
    std::optional<std::uint8_t> mark;
  };
  struct RowCopy {
    std::optional<MemberRecord> record;
    std::optional<std::vector<plan::Value>> arguments;
    std::uint64_t changed_at = 0;
  };
  bool copies(std::vector<std::uint64_t>& stamps, std::size_t index, std::size_t length_at_opening);
  void touch_derive(std::size_t i);
  void touch_settled_slot(std::size_t i);
  void touch_row(std::size_t row);
  // The row's answer changed now.
  void stamp_row_change(std::size_t row);
  void touch_families();
  // What a checkpoint put aside when it opened: the lengths of the change
  // logs and of the state's lists, and the small parts of the state whole.
  struct Opened {
    std::uint64_t generation = 0;
    std::size_t derive_log = 0, slot_log = 0, row_log = 0, input_log = 0, family_log = 0;
    std::size_t kept = 0, kept_marks = 0, slots = 0, records = 0, kept_arguments = 0, changed_at = 0;
    std::uint64_t change_counter = 0, answer_sequence = 0, evaluations = 0;
    bool settled = false;
    std::optional<RouteParameterRefusal> route_refusal;
    std::vector<std::uint32_t> waiting_rows;
    std::map<std::uint32_t, WaitingReply> replies;
    std::map<std::uint32_t, SettledState::RowFailure> failed;
  };
  void close_checkpoint(const SettledStateMark& mark);
  std::vector<Opened> opened_;  // innermost last
  std::uint64_t next_generation_ = 1;
  std::vector<std::uint64_t> derive_stamps_, slot_stamps_, row_stamps_, input_stamps_;
  std::uint64_t family_stamp_ = 0;
  std::vector<Copy<DeriveCopy>> derive_log_;
  std::vector<Copy<plan::Value>> slot_log_;   // settled slot values
  std::vector<Copy<RowCopy>> row_log_;
  std::vector<Copy<plan::Value>> input_log_;  // current slot values
  std::vector<std::optional<FamilyTable>> family_log_;
  std::vector<Reads> derive_reads_;    // per derive
  std::vector<Reads> argument_reads_;  // per plan argument row
};

}  // namespace runner
