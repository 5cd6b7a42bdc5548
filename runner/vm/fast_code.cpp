#include "runner/vm/fast_code.h"

namespace runner {

using plan::Opcode;

FastOp fast_kind_of(const plan::Plan& plan, const Instruction& ins) {
  switch (ins.op) {
    case Opcode::Number:
      return FastOp::Number;
    case Opcode::Bool:
      return FastOp::Bool;
    case Opcode::Str:
      return FastOp::Str;
    case Opcode::None:
      return FastOp::NoneValue;
    case Opcode::Unit:
      return FastOp::Unit;
    case Opcode::LoadSlot:
      // Only global slots: an arm's slot lives in its store.
      if (ins.a >= plan.slots.size() || plan.slots[ins.a].owner.has_value()) return FastOp::None;
      return FastOp::LoadSlot;
    case Opcode::LoadDerive:
      // Only settled derives; an unsettled one is evaluated on demand.
      if (ins.a < plan.derives.size() && plan.derives[ins.a].unsettled) return FastOp::None;
      return FastOp::LoadDerive;
    case Opcode::LoadItem:
      return FastOp::LoadItem;
    case Opcode::LoadIndex:
      return FastOp::LoadIndex;
    case Opcode::LoadBound:
      return FastOp::LoadBound;
    case Opcode::LoadLocal:
      return FastOp::LoadLocal;
    case Opcode::BindLocal:
      return FastOp::BindLocal;
    case Opcode::DropLocal:
      return FastOp::DropLocal;
    case Opcode::Pop:
      return FastOp::Pop;
    case Opcode::Add:
      return FastOp::Add;
    case Opcode::Sub:
      return FastOp::Sub;
    case Opcode::Mul:
      return FastOp::Mul;
    case Opcode::Div:
      return FastOp::Div;
    case Opcode::Rem:
      return FastOp::Rem;
    case Opcode::Neg:
      return FastOp::Neg;
    case Opcode::Lt:
      return FastOp::Lt;
    case Opcode::Le:
      return FastOp::Le;
    case Opcode::Gt:
      return FastOp::Gt;
    case Opcode::Ge:
      return FastOp::Ge;
    case Opcode::Eq:
      return FastOp::Eq;
    case Opcode::Ne:
      return FastOp::Ne;
    case Opcode::Not:
      return FastOp::Not;
    case Opcode::Concat:
      return FastOp::Concat;
    case Opcode::Jump:
      return FastOp::Jump;
    case Opcode::JumpIfFalse:
      return FastOp::JumpIfFalse;
    case Opcode::Return:
      return FastOp::Return;
    case Opcode::CallFn:
      return FastOp::CallFn;
    case Opcode::Call:
      switch (ins.a) {
        case 4:
          return FastOp::ToText;
        case 5:
          return FastOp::Floor;
        case 6:
          return FastOp::Max;
        case 7:
          return FastOp::Min;
        case 45:
          return FastOp::Ceil;
        case 46:
          return FastOp::Round;
        default:
          return FastOp::None;
      }
    default:
      return FastOp::None;
  }
}

FastInstr fast_instr_of(const plan::Plan& plan, const Instruction& ins) {
  FastInstr f;
  f.op = fast_kind_of(plan, ins);
  switch (ins.op) {
    case Opcode::Number:
      f.c = ins.wide;
      break;
    case Opcode::CallFn:
      f.b = static_cast<std::uint32_t>(ins.a);
      f.a = static_cast<std::uint16_t>(ins.b);
      break;
    case Opcode::Call:
      break;
    default:
      f.b = static_cast<std::uint32_t>(ins.a);
      f.c = ins.b;
      break;
  }
  return f;
}

bool DecodedCode::body_range(std::uint32_t start, std::uint32_t length, std::uint32_t& first,
                             std::uint32_t& end) const {
  const std::uint64_t stop = std::uint64_t{start} + length;
  if (length == 0 || stop >= offset_index.size()) return false;
  const std::uint16_t a = offset_index[start];
  const std::uint16_t b = offset_index[stop];
  if (a == 0 || b == 0 || a >= b || b - 1u > fast.size()) return false;
  first = a - 1u;
  end = b - 1u;
  return true;
}

DecodedCode predecode_code_blob(const plan::Plan& plan) {
  DecodedCode out;
  plan::Bytes blob = plan.code.bytes();
  if (blob.size() > DecodedCode::kMaxCodeBytes) return out;
  out.offset_index.assign(blob.size() + 1, 0);
  CodeCursor cursor{std::span<const std::uint8_t>(blob.data(), blob.size()), 0};
  while (cursor.pos < blob.size()) {
    if (out.decoded.size() >= DecodedCode::kMaxInstructions) return out;
    auto ins = decode_instruction(cursor);
    if (!ins) {
      // Skip a byte that starts nothing; the instruction before it can no
      // longer be trusted to end where the next one starts.
      if (!out.fast.empty()) out.fast.back().op = FastOp::None;
      ++cursor.pos;
      continue;
    }
    out.offset_index[ins->pc] = static_cast<std::uint16_t>(out.decoded.size() + 1);
    out.decoded.push_back(DecodedEntry{*ins, cursor.pos});
    out.fast.push_back(fast_instr_of(plan, *ins));
  }
  out.offset_index[blob.size()] = static_cast<std::uint16_t>(out.decoded.size() + 1);
  return out;
}

}  // namespace runner
