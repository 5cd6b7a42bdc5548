#include "runner/vm/instruction.h"

#include <cstring>

namespace runner {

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
