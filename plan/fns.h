#pragma once
// What the loader guarantees about plan code beyond the check of each slice:
// the function analysis (per-function figures and their limits, the call
// order rule, reachability of every function, the order of unsettled
// derives) and the walk over every code field of a plan. Also the view
// through bodies that only forward to another body, which the runtime uses.

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "plan/bytes.h"
#include "plan/code.h"
#include "plan/error.h"
#include "plan/plan.h"

namespace plan {

// What a plan's code operands are checked against.
CodeLimits code_limits(const Plan& plan);

// The check of the code slice (offset, length), which the caller guarantees
// to lie inside the code blob.
std::expected<void, CodeError> validate_code_slice(const Plan& plan, std::uint32_t offset,
                                                   std::uint32_t length);

// Moves the cursor over the operands of `op`; fails with Truncated (the
// operand's size, the bytes left) and leaves the cursor at that operand.
LoadResult<void> skip_operands(Opcode op, ByteCursor& cursor);

// Every code field of every row, in the fixed order: slots init, derives
// body, args expr, actions body, timers gate / key / delay (each over all
// rows), sequences gate / key / tracks / bpm / from / count_in / clock /
// clock_out, regions subject / key, surface_args expr, bindings expr. The
// function table's bodies are not code fields.
using CodeFieldVisitor = std::function<bool(std::string_view table, std::uint32_t row,
                                            std::string_view field, CodeRange range)>;
// The visitor answers false to stop the walk.
void for_each_code_field(const Plan& plan, const CodeFieldVisitor& visit);

// The function analysis; run by the semantic checks after the code blob's
// size check. Errors: BadCode (table "fns" or a code field's table), FnValue,
// FnUnreached, DeriveOrder, BadReference (derives owner / cached).
LoadResult<void> analyze_functions(const Plan& plan);

// The code a body forwards to, and the derive owner it runs under.
struct ForwardedBody {
  enum class Owner : std::uint8_t { NoneReached, None, Some };
  Bytes code;
  Owner owner = Owner::NoneReached;
  std::uint32_t owner_row = 0;  // for Owner::Some
};
// Follows at most 64 forwarding steps: a body of exactly `LoadDerive x;
// Return` with x unsettled continues with x's body (the owner becomes x's
// owner); a body of exactly `CallFn f, base; Return` with f a value function
// of arity 0 continues with f's body.
ForwardedBody resolve_forwarding_body(const Plan& plan, Bytes code);

}  // namespace plan
