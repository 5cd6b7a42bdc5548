#pragma once
// A member's gate and arguments: after admission, a member whose plan row
// is not a family row works out what its ask depends on (the plan row it
// follows, whether its source may be asked now, its gate, its argument
// values, its member record, its store-read mark, whether what it reads is
// ready, whether it was asked again) for the decisions that follow.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "plan/tables.h"
#include "plan/value.h"
#include "runner/settlement/errors.h"
#include "runner/settlement/settle.h"

namespace plan {
struct Plan;
}

namespace runner {

class ResourceTable;


struct Evaluated {
  plan::Value value;
  bool store_read = false;       // the evaluation read the store
  std::vector<PlanRead> reads;   // recorded only by a recording evaluation
};

// The evaluator, the data source and the records a member's gate and
// arguments consult.
class GateServices {
 public:
  virtual ~GateServices() = default;
  virtual std::expected<Evaluated, EvaluationFault> evaluate(plan::CodeRange code, bool recording,
                                                             const plan::ResourceRow* inline_row) = 0;
  virtual bool data_source_ready() = 0;
  virtual bool data_source_held() = 0;
  // Whether a settlement has completed (kept argument lists exist).
  virtual bool settled() = 0;
  virtual DeriveInputs argument_inputs_changed(std::uint32_t plan_row) = 0;
  virtual std::optional<std::vector<plan::Value>> kept_arguments(std::uint32_t row) = 0;
  // Whether the family's dependency record for argument `k` (the gate when
  // none) names anything; absent when the family has no such record.
  virtual std::optional<bool> family_record_nonempty(std::uint32_t family, std::optional<std::uint32_t> k) = 0;
  // May append rows to `rows` (keyed rows).
  virtual std::optional<MemberRecord> build_member_record(std::uint32_t row, const std::vector<plan::Value>& arguments,
                                                          std::vector<std::uint32_t>& rows) = 0;
  virtual MemberRecord default_member_record(std::uint32_t row) = 0;
  virtual std::vector<PlanRead> derive_reads(std::uint32_t derive) = 0;
  virtual std::vector<PlanRead> resource_reads(std::uint32_t plan_row) = 0;
  virtual bool resource_not_ready(std::uint32_t resource) = 0;
  // The evaluator's last refused route path parameter.
  virtual std::optional<RouteParameterRefusal>& route_refusal() = 0;
};

// What the rest of the member body reads.
struct MemberFacts {
  std::uint32_t plan_row = 0;
  plan::ResourceRow declaration{};
  bool source_open = false;
  bool check_reads = false;
  std::vector<plan::Value> arguments;
  // The answer of the upstream resource (the row that stands in for this
  // one), when its member changed in this call.
  std::optional<plan::Value> upstream;
  bool from_instance = false;
  bool kept_list = false;
  bool asked_again_listed = false;
  bool asked = false;
};

enum class GateOutcome : std::uint8_t {
  Ready,       // go on to kept answers and the ask
  GateClosed,  // the gate is closed: the gate-closed path of the effects
  Postponed,   // the gate or an argument is pending
  Family,      // a family row: the family steps settle it
};

std::expected<GateOutcome, RunnerError> gate_and_arguments(const plan::Plan& plan, ResourceTable& rows,
                                                           SettleCall& call, GateServices& services,
                                                           std::uint32_t position, std::uint32_t row,
                                                           MemberFacts& facts);

}  // namespace runner
