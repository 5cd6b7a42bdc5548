#pragma once
// Calls of the 71 built-in functions: the fast paths, the general library,
// the hooks, and the way every refusal becomes a fault.

#include <cstdint>
#include <expected>
#include <vector>

#include "plan/value.h"
#include "runner/builtins/outcome.h"
#include "runner/vm/context.h"

namespace runner {

// The ids the library dispatches on; names and arities are the plan's
// built-in table (plan/builtins.h), which a test holds these to.
enum class Builtin : std::uint8_t {
  PerformanceNow = 0,
  FormatTime = 1,
  Length = 2,
  IsEmpty = 3,
  ToString = 4,
  Floor = 5,
  Max = 6,
  Min = 7,
  EncodeUriComponent = 19,
  EncodeRouteSegment = 20,
  Includes = 21,
  Trim = 22,
  First = 23,
  T = 24,
  Join = 27,
  At = 32,
  StartsWith = 33,
  EndsWith = 34,
  Slice = 35,
  ReplaceAll = 36,
  ToLowerCase = 37,
  Concat = 38,
  IndexOf = 39,
  Split = 40,
  ParseNumber = 44,
  Ceil = 45,
  Round = 46,
  CalendarDiff = 47,
  Sin = 51,
  Cos = 52,
  Sum = 53,
  SortBy = 54,
  ToUpperCase = 55,
  Range = 56,
  Flat = 57,
  FormatShortcut = 62,
  EscapeHtml = 64,
  CssValue = 65,
  Cbrt = 66,
  Atan2 = 67,
  FoldAccents = 68,
  Sqrt = 69,
  Exp = 70,
};

// Built-ins that read the clock, the router, layout, sharing or the locale:
// restricted runs refuse them.
bool builtin_id_reads_outside(std::uint8_t id);

// Runs built-in `id` on the stack values from `start` to the top. The caller
// drops the arguments after success.
std::expected<plan::Value, VmFault> run_builtin(VmContext& ctx, std::uint8_t id,
                                                std::span<const plan::Value> stack,
                                                std::size_t start, std::uint64_t pc);

// The general library.
BuiltinOutcome stdlib_call(VmContext& ctx, std::uint8_t id, std::span<const plan::Value> args);

// Turns a refusal into a fault: StringTooLong for a too-long text,
// PathParameter (with the route detail filled) for encodeRouteSegment of a
// text, TypeMismatch {op: Call} otherwise.
VmFault builtin_refusal_fault(VmContext& ctx, std::uint8_t id, std::span<const plan::Value> args,
                              std::uint64_t pc, bool too_long);

}  // namespace runner
