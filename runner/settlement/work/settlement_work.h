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
#include "runner/conform/conform_cache.h"
#include "runner/environment/runner_vm.h"
#include "runner/resources/columns.h"
#include "runner/settlement/ask.h"
#include "runner/settlement/families.h"
#include "runner/settlement/settle.h"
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

// What the runner keeps of settlement from one settlement to the next. It is
// a value: a commit that is refused puts back the copy taken before it.
struct SettledState {
  DeriveState derives;
  std::vector<plan::Value> slots;  // the slot values the last settlement read
  std::vector<std::optional<MemberRecord>> records;                  // per row
  std::vector<std::optional<std::vector<plan::Value>>> kept_arguments;  // per row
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
  std::uint32_t passes = 0;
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
  std::expected<SettlementReport, SettleError> run_settlement_work(std::vector<std::uint32_t>& asked_again,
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

  SettledState& state() { return state_; }
  const SettledState& state() const { return state_; }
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
  std::vector<Reads> derive_reads_;    // per derive
  std::vector<Reads> argument_reads_;  // per plan argument row
};

}  // namespace runner
