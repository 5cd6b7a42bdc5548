#include "runner/vm/instruction.h"

#include <cstring>

#include "plan/builtins.h"
#include "runner/vm/program.h"

namespace runner {

namespace {

// The count a Record or Call takes, which the plan gives.
std::uint64_t plan_count(const VmPlan& plan, const plan::OpcodeInfo& info, const Instruction& ins) {
  switch (info.effect.count) {
    case plan::PopCount::RecordFields:
      return ins.a < plan.types.size() ? plan.types[ins.a].field_count : 0;
    case plan::PopCount::BuiltinArity:
      return ins.a < plan::kBuiltinCount
                 ? plan::builtin_operand_count(static_cast<std::uint8_t>(ins.a))
                 : 0;
    default:
      return 0;
  }
}

}  // namespace

std::uint64_t values_popped(const VmPlan& plan, const Instruction& ins) {
  const plan::OpcodeInfo& info = plan::opcode_info(ins.op);
  return info.pops(ins.a, ins.b, ins.c, plan_count(plan, info, ins));
}

std::uint64_t values_read(const VmPlan& plan, const Instruction& ins) {
  const plan::OpcodeInfo& info = plan::opcode_info(ins.op);
  return info.values_read(ins.a, ins.b, ins.c, plan_count(plan, info, ins));
}

std::expected<Instruction, VmFault> decode_instruction(CodeCursor& cursor) {
  const std::size_t start = cursor.pos;
  auto malformed = [&] { return std::unexpected(VmFault::at(VmFaultKind::Malformed, start)); };
  if (start >= cursor.code.size()) return malformed();
  const plan::OpcodeInfo* info = plan::opcode_info(cursor.code[start]);
  if (info == nullptr) return malformed();
  Instruction ins;
  ins.pc = start;
  ins.op = static_cast<plan::Opcode>(cursor.code[start]);
  std::size_t pos = start + 1;
  std::uint64_t* slots[] = {&ins.a, &ins.b, &ins.c};
  std::size_t i = 0;
  for (const plan::OperandLayout& operand : info->layout()) {
    std::size_t width = operand.width();
    if (cursor.code.size() - pos < width) return malformed();
    std::uint64_t value = 0;
    std::memcpy(&value, cursor.code.data() + pos, width);  // little-endian
    pos += width;
    if (operand.kind == plan::OperandKind::U64) {
      ins.wide = value;
    } else {
      *slots[i] = value;
    }
    ++i;
  }
  cursor.pos = pos;
  return ins;
}

void DecodeCache::insert(const DecodedEntry& e) {
  if (entries_.size() >= kMaxEntries || e.ins.pc >= capacity_) return;
  if (index_.size() < capacity_) index_.resize(capacity_, 0);
  entries_.push_back(e);
  index_[e.ins.pc] = static_cast<std::uint16_t>(entries_.size());
}

}  // namespace runner
