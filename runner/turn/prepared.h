#pragma once
// The prepared slot of a host runtime: a runtime built beside the current
// one (from new plan bytes or a new module generation) and adopted later
// within one host call and one reply, or refused.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/driver/fault_rules.h"
#include "runner/turn/boot.h"

namespace runner {

inline constexpr std::string_view kNoPreparedPlan = "no prepared plan";
inline constexpr std::string_view kUnknownComposition = "unknown composition generation";
inline constexpr std::string_view kInvalidModuleLengths = "invalid module generation lengths";
inline constexpr std::string_view kReceiptNotUtf8 = "module receipt is not UTF-8";
inline constexpr std::string_view kPendingReply = R"({"ops":[],"pending":true})";
inline constexpr std::string_view kModuleWaitText =
    "a module replacement waits for pending requests and waiting sends; retry after they settle";
inline constexpr std::string_view kCandidateNotVouched =
    "candidate module: a module generation is taken only when the host vouches for it beyond its own receipt";

inline constexpr std::uint64_t kModulePartLimit = 33554432;    // the plan and the module, each
inline constexpr std::uint64_t kModuleReceiptLimit = 1048576;  // the receipt

// What the adoption asks of the host runtime around the slot.
class AdoptionHost {
 public:
  virtual ~AdoptionHost() = default;
  // Requests pending or sends waiting on the current runtime.
  virtual bool has_pending_work(Runtime& current) = 0;
  // The present environment and session snapshot, as the prepared runtime's
  // snapshot was taken (none without a current runtime).
  virtual std::optional<std::string> present_snapshot() = 0;
  // The replaced runtime's closing operations (JSON objects).
  virtual std::vector<std::string> closing_ops(Runtime& replaced) = 0;
  // Hands over what the launch store and the replaced runtime carry
  // (observed store keys, driver counters, launch hand-over) to `adopted`.
  virtual void hand_over(Runtime* replaced, Runtime& adopted) = 0;
  // The adopted runtime takes in the bytes the replaced runtime's launch
  // store handed over.
  virtual void take_store_bytes(Runtime& /*adopted*/, const std::string& /*bytes*/) {}
};

// Empties the slot and answers the error reply with `text`.
std::string refuse_preparation(HostSlot& slot, std::string_view text);
// The gate both the status call and the adoption run first: an early reply,
// or nothing.
std::optional<std::string> adoption_gate(HostSlot& slot, AdoptionHost& host);
// The status call: "no prepared plan", the gate's early reply, or an empty
// operation list.
std::string prepared_status(HostSlot& slot, AdoptionHost& host);
// What the prepared runner counted for each driver rule is added to the
// current runner's rules (saturating), and the prepared runner then shares
// them.
void carry_fault_counts(Runner& current, Runner& prepared);
// Replaces the current runtime by the prepared one; the reply carries the
// replaced runtime's closing operations ahead of the first frame's.
std::string adopt_prepared(HostSlot& slot, AdoptionHost& host);

// A module generation: the plan, the receipt and the module bytes, back to
// back in one input buffer.
struct ModuleParts {
  std::span<const std::uint8_t> plan;
  std::string_view receipt;
  std::span<const std::uint8_t> module;
};
// The length and receipt checks: the parts, or the refusal text.
std::expected<ModuleParts, std::string_view> split_module_generation(std::span<const std::uint8_t> input,
                                                                     std::uint64_t a, std::uint64_t b,
                                                                     std::uint64_t c);

// The module host: loads a generation into boot inputs, runs its preload,
// and (outside automation) vouches for a candidate by something other than
// the candidate's own receipt, such as a signature the host trusts.
class ModuleHost {
 public:
  virtual ~ModuleHost() = default;
  virtual std::expected<BootInputs, std::string> load(const ModuleParts& parts) = 0;
  // True when finished; false while it runs (the host calls again).
  virtual std::expected<bool, std::string> preload(const ModuleParts&) { return true; }
  virtual bool vouches_for(const ModuleParts&) { return false; }
};

struct ModuleRequest {
  std::uint64_t token = 0;
  std::uint64_t plan_length = 0, receipt_length = 0, module_length = 0;
  bool force = false;
};

// `loram_prepare_module`: the checks in order, then a preparation in
// candidate mode whose slot gets the module flags. A candidate is taken on
// its own receipt only in a start marked for automation.
std::string prepare_module(HostSlot& slot, AdoptionHost& host, ModuleHost& modules, std::span<const std::uint8_t> input,
                           const ModuleRequest& request, AutomationStart start);

}  // namespace runner
