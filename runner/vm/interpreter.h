#pragma once
// The general interpreter: runs one span of plan bytecode to its result, a
// value (or a held value handed through unchanged) or a fault.

#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "runner/vm/context.h"

namespace runner {

// The result of a run: a value, or a held value that was passed through
// without being decoded (only where held results are allowed).
struct RunValue {
  plan::Value value;
  HeldRef held;
};

using RunResult = std::expected<RunValue, VmFault>;
// Nothing: go on; else the run's end.
using StepOutcome = std::optional<RunResult>;
// Locals that hold a held value still undecoded, by local index (ascending).
using LazyLocals = std::vector<std::pair<std::size_t, HeldRef>>;

// The instruction at `pc` of the context's span, with the offset behind it.
enum class Fetched : std::uint8_t { Instruction, EndOfCode, Fault };
// On Instruction, `entry` points at the decoded instruction (valid until the
// next fetch); on Fault, `fault` holds the fault.
Fetched decoded_at(VmContext& ctx, std::uint64_t pc, const DecodedEntry*& entry, VmFault& fault);

StepOutcome step(VmContext& ctx, Machine& m);
StepOutcome execute(VmContext& ctx, Machine& m, const Instruction& ins);

RunResult call_function(VmContext& ctx, std::uint64_t fn, std::uint64_t first,
                        std::span<const plan::Value> caller_locals, LazyLocals lazy,
                        std::uint64_t pc);

// Runs the machine to its end (held values travel undecoded where they can).
RunResult run(VmContext& ctx, Machine& m, LazyLocals lazy_locals, bool held_allowed);
// Runs a prepared machine and gives a plain value.
std::expected<plan::Value, VmFault> run_to_value(VmContext& ctx, Machine& m);

// The gate of restricted runs: nothing, or the refusing fault.
std::optional<VmFault> gate_instruction(VmContext& ctx, const Instruction& ins);

// Evaluates one span from the start with a fresh machine (a convenience for
// callers and tests).
std::expected<plan::Value, VmFault> evaluate_span(
    VmEnv& env, CodeSpan span, EvalShared& shared,
    std::span<const std::uint32_t> declared_writes = {});

// `Rem` of two numbers: the remainder with the dividend's sign, as fmod gives
// it. Whole numbers of 32 bits take the integer division (the same answer,
// -0 included, for a fraction of fmod's time).
[[gnu::always_inline]] inline double number_remainder(double x, double y) {
  constexpr double kLimit = 2147483647.0;
  if (std::fabs(x) <= kLimit && std::fabs(y) <= kLimit && y != 0) {
    const auto xi = static_cast<std::int32_t>(x);
    const auto yi = static_cast<std::int32_t>(y);
    if (static_cast<double>(xi) == x && static_cast<double>(yi) == y) {
      const std::int32_t r = xi % yi;
      return r == 0 ? std::copysign(0.0, x) : static_cast<double>(r);
    }
  }
  return std::fmod(x, y);
}

// Structural equality of `Eq`/`Ne`: none when the kinds cannot be compared.
std::optional<bool> binding_value_unchanged(const plan::Value& a, const plan::Value& b);

}  // namespace runner
