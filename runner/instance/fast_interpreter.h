#pragma once
// The fast interpreter: runs plan code bodies on a typed stack of fixed size
// with numbers and booleans unboxed and short texts built in a scratch
// buffer. It is an accelerator only: whatever it cannot do exactly as the
// general interpreter would, it declines, and the body runs again on the
// general interpreter from its start. A run it finishes allocates nothing
// beyond the texts it makes longer than an inline text.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "plan/value.h"
#include "runner/vm/fast_code.h"
#include "runner/plan_index/plan_index.h"
#include "runner/vm/interpreter.h"

namespace runner {

inline constexpr std::size_t kFastStack = 32;
inline constexpr std::size_t kFastLocals = 32;
inline constexpr std::size_t kFastFrames = 33;
inline constexpr std::size_t kFastScratch = 14;

struct FastFrame {
  std::uint32_t pc = 0, end = 0;
  std::uint32_t body_start = 0, body_end = 0;  // byte offsets (function runner)
  std::uint32_t fn = 0;
  std::uint32_t locals_base = 0, stack_base = 0, locals_top = 0;
};

// The fixed area the fast loop works in; empty between runs.
struct FastState {
  std::array<plan::Value, kFastStack + kFastLocals> values;  // stack cells, then local cells
  std::array<std::uint8_t, kFastStack> kinds{};
  std::array<double, kFastStack> numbers{};
  std::array<std::uint8_t, kFastLocals> local_kinds{};
  std::array<double, kFastLocals> local_numbers{};
  std::array<FastFrame, kFastFrames> frames{};
  std::array<char, kFastScratch> scratch{};
  std::uint8_t scratch_length = 0;
  bool scratch_used = false;

  FastState() { values.fill(plan::Value::absent()); }
};

// Counts of what ran where, for tests and benchmarks.
struct FastCounters {
  std::uint64_t field_prefix = 0, fast = 0, prepared = 0, general = 0, declined = 0;
};

// What the fast paths read besides the environment: the plan-wide decoded
// code and the plan's function rows (arity and inline flag).
struct FastPlan {
  const DecodedCode* code = nullptr;
  const plan::Plan* plan = nullptr;
};

using FastResult = std::expected<plan::Value, VmFault>;

// A field of the current item or bound value (LoadItem/LoadBound d; Field i)
// and the two body shapes that begin with it; none when it declines.
std::optional<FastResult> run_field_prefix(CodeSpan body, VmEnv& env);

// The body on the fast loop over the plan-wide fast program; none when it
// declines.
std::optional<plan::Value> run_fast_loop(CodeSpan body, VmEnv& env, const FastPlan& fast,
                                         FastState& state);

// A binding's prepared program; none when it declines.
std::optional<plan::Value> run_prepared(const plan_index::BindingProgram& program, VmEnv& env,
                                        FastState& state);

// The general interpreter over one body with no declared writes; the effects
// it recorded are dropped.
FastResult run_general(CodeSpan body, VmEnv& env);

// Field prefix, then the fast loop, then the general interpreter.
FastResult run_fast(CodeSpan body, VmEnv& env, const FastPlan& fast, FastState& state,
                    FastCounters* counters = nullptr);

// The text of a number as the script language writes it.
plan::Value number_text_value(double x);

}  // namespace runner
