#pragma once
// The fault of any run of plan code. Twenty kinds in a fixed order; every kind
// but NoResult carries the pc of the failing instruction. The text form is the
// debug form, e.g. `TypeMismatch { pc: 3, op: Add }`.

#include <cstdint>
#include <string>

#include "base/debug_text.h"

namespace runner {

enum class VmFaultKind : std::uint8_t {
  StackUnderflow = 0,
  TypeMismatch = 1,
  RangeCount = 2,
  PathParameter = 3,
  UnwrapNone = 4,
  BadField = 5,
  BadScope = 6,
  BadParam = 7,
  Arity = 8,
  WriteNotDeclared = 9,
  BadJump = 10,
  Malformed = 11,
  NoResult = 12,
  StringTooLong = 13,
  Pending = 14,
  ValueTooLarge = 15,
  ValueTooDeep = 16,
  IterationLimit = 17,
  CallLimit = 18,
  CallDepth = 19,
};

struct VmFault {
  VmFaultKind kind = VmFaultKind::NoResult;
  std::uint64_t pc = 0;
  // The kind's own field: `op` of TypeMismatch (an opcode), `non_finite` of
  // RangeCount (0 or 1), `index` of BadField and BadParam, `depth` of
  // BadScope, `expected` of Arity, `slot` of WriteNotDeclared, `target` of
  // BadJump. Zero for the other kinds.
  std::uint64_t detail = 0;

  static VmFault at(VmFaultKind kind, std::uint64_t pc, std::uint64_t detail = 0) {
    return VmFault{kind, pc, detail};
  }
  static VmFault no_result() { return VmFault{}; }

  bool operator==(const VmFault&) const = default;
};

const char* vm_fault_kind_name(VmFaultKind kind);

// The debug form (compact or pretty).
void write_vm_fault(base::DebugWriter& w, const VmFault& fault);
std::string vm_fault_text(const VmFault& fault, bool pretty = false);

}  // namespace runner
