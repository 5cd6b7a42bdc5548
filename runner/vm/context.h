#pragma once
// The state of running plan code: the environment shared by the nested calls
// of one evaluation, the per-run context, the effects the code records, and
// the machine of one running span.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plan/value.h"
#include "runner/resources/columns.h"
#include "runner/vm/fault.h"
#include "runner/vm/held.h"
#include "runner/vm/hooks.h"
#include "runner/vm/instruction.h"
#include "runner/vm/limits.h"
#include "runner/vm/program.h"
#include "runner/vm/scope.h"
#include "runner/vm/value_stack.h"

namespace runner {

struct DecodedCode;
namespace plan_index {
struct DependencyTables;
}

inline constexpr std::uint32_t kMaxDeriveEvaluations = 65'536;
inline constexpr std::uint16_t kMaxDeriveDepth = 64;
inline constexpr std::uint16_t kMaxCallDepth = 32;

// Text constants by plan string id, made on first use (absent until then).
struct StringConstantCache {
  std::vector<plan::Value> cells;
  void reset(std::size_t count) { cells.assign(count, plan::Value::absent()); }
};

// The environment of one evaluation, shared by all its nested runs.
struct VmEnv {
  const VmPlan* plan = nullptr;
  // The plan-wide decoded instructions (the plan index's decoded code blob),
  // when the caller has them.
  const DecodedCode* decoded = nullptr;
  StringConstantCache* strings = nullptr;
  std::span<const plan::Value> params;
  std::vector<ScopeEntry> scopes;  // innermost last
  std::span<const plan::Value> slots;
  const ResourceColumns* resources = nullptr;
  const MutationColumns* mutations = nullptr;
  // Settled derived values (absent: not settled yet) and their mark bytes.
  std::span<const plan::Value> derive_values;
  std::span<const std::uint8_t> derive_marks;
  DeriveCache* derive_cache = nullptr;
  // What each derive's evaluation can read (the plan index's dependency
  // tables); without them no derive is memoised.
  const plan_index::DependencyTables* derive_deps = nullptr;
  std::uint64_t state_word = 0;
  // The runner's hooks (none installed unless the runner points at its own).
  const BuiltinEnv* builtins = &kNoBuiltinHooks;
};

struct SlotWrite {
  std::uint32_t slot;
  plan::Value value;
};
struct ArmSlotWrite {
  plan::Value value;
  std::uint32_t slot;
  std::shared_ptr<ArmStore> store;
};
struct CommandEffect {
  std::string name;
  std::vector<plan::Value> args;
};
struct SendEffect {
  std::string name;
  std::uint32_t mutation;
  std::vector<plan::Value> args;
};

// What the code asked for; the caller applies it after the run.
struct Effects {
  std::vector<SlotWrite> slot_writes;
  std::vector<std::size_t> forgets;  // positions in slot_writes
  std::vector<ArmSlotWrite> arm_slot_writes;
  std::vector<CommandEffect> commands;
  std::vector<SendEffect> sends;
  std::vector<std::uint32_t> refreshes;
};

struct PathParamDetail {
  std::string route;
  std::string parameter;
};

// Decides what a restricted run may do: nothing (it may run) or the fault.
class InstructionGate {
 public:
  virtual ~InstructionGate() = default;
  virtual std::optional<VmFault> check(const VmEnv& env, const Instruction& ins) = 0;
};

struct ListFrame {
  std::vector<plan::Value> outputs;
  ValueStack saved_stack;
  plan::Value source;
  std::uint64_t loop_pc = 0;
  std::uint64_t body_pc = 0;
  std::uint64_t end_pc = 0;
  std::uint64_t length = 0;
  std::uint64_t index = 0;
  ValueMeasure total;
  std::size_t locals_base = 0;
  bool filter = false;
};

struct Machine {
  ValueStack stack;
  ValueStack locals;
  std::vector<ListFrame> frames;
  std::uint64_t pc = 0;

  void clear() {
    stack.clear();
    locals.clear();
    frames.clear();
    pc = 0;
  }
};

// Machines kept with their vectors' capacity for reuse by calls.
struct MachinePool {
  std::vector<Machine> free;
  Machine take() {
    if (free.empty()) return Machine{};
    Machine m = std::move(free.back());
    free.pop_back();
    return m;
  }
  void give(Machine m) {
    m.clear();
    free.push_back(std::move(m));
  }
};

// The counters of one evaluation (shared by nested calls).
struct EvalCounters {
  std::uint32_t steps = 0;         // list steps, saturating
  std::uint32_t derive_evals = 0;  // uncached derived-value evaluations
};

// The per-evaluation shared parts a context points at.
struct EvalShared {
  Effects effects;
  EvalCounters counters;
  MachinePool pool;
  MeasureCache measures;
};

// One run of one span.
struct VmContext {
  std::span<const std::uint8_t> code;
  std::uint64_t code_offset = 0;  // of the span in the plan's code region
  CodeCursor cursor;
  DecodeCache cache;
  DecodedEntry scratch;  // the last instruction decoded outside the cache
  VmEnv* env = nullptr;
  std::span<const std::uint32_t> declared_writes;
  Effects* effects = nullptr;
  EvalCounters* counters = nullptr;
  MachinePool* pool = nullptr;
  MeasureCache* measures = nullptr;
  bool read_marked = false;
  std::optional<std::uint32_t> fn_bound;
  std::uint16_t depth = 0;
  bool restricted = false;
  InstructionGate* gate = nullptr;
  std::optional<std::string> refused_name;
  std::optional<PathParamDetail> path_detail;
  // Why a built-in refused (a message pattern's refusal), kept for the
  // fault's message.
  std::optional<std::string> refusal_detail;

  // A top-level context over `span` of the plan's code region.
  static VmContext top_level(VmEnv& env, CodeSpan span, EvalShared& shared);
};

}  // namespace runner
