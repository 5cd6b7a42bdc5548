#include "runner/vm/fault.h"

#include "base/fault.h"
#include "plan/opcodes.h"

namespace runner {

namespace {

constexpr const char* kKindNames[] = {
    "StackUnderflow", "TypeMismatch", "RangeCount",     "PathParameter", "UnwrapNone",
    "BadField",       "BadScope",     "BadParam",       "Arity",         "WriteNotDeclared",
    "BadJump",        "Malformed",    "NoResult",       "StringTooLong", "Pending",
    "ValueTooLarge",  "ValueTooDeep", "IterationLimit", "CallLimit",     "CallDepth",
};
static_assert(std::size(kKindNames) == 20);

// The name of the kind's own field, or null for kinds that have only a pc.
const char* detail_name(VmFaultKind kind) {
  switch (kind) {
    case VmFaultKind::TypeMismatch:
      return "op";
    case VmFaultKind::RangeCount:
      return "non_finite";
    case VmFaultKind::BadField:
    case VmFaultKind::BadParam:
      return "index";
    case VmFaultKind::BadScope:
      return "depth";
    case VmFaultKind::Arity:
      return "expected";
    case VmFaultKind::WriteNotDeclared:
      return "slot";
    case VmFaultKind::BadJump:
      return "target";
    default:
      return nullptr;
  }
}

}  // namespace

const char* vm_fault_kind_name(VmFaultKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

void write_vm_fault(base::DebugWriter& w, const VmFault& fault) {
  if (fault.kind == VmFaultKind::NoResult) {
    w.unit_variant("NoResult");
    return;
  }
  w.begin_struct(vm_fault_kind_name(fault.kind)).field("pc").u64(fault.pc);
  if (const char* name = detail_name(fault.kind)) {
    w.field(name);
    if (fault.kind == VmFaultKind::TypeMismatch) {
      const plan::OpcodeInfo* info = plan::opcode_info(static_cast<std::uint8_t>(fault.detail));
      base::check(info != nullptr && fault.detail < 256, "TypeMismatch names no opcode");
      w.raw(info->name);
    } else if (fault.kind == VmFaultKind::RangeCount) {
      w.boolean(fault.detail != 0);
    } else {
      w.u64(fault.detail);
    }
  }
  w.end_struct();
}

std::string vm_fault_text(const VmFault& fault, bool pretty) {
  std::string out;
  base::DebugWriter w(out, pretty);
  write_vm_fault(w, fault);
  return out;
}

}  // namespace runner
