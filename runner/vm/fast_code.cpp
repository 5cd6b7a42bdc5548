#include "runner/vm/fast_code.h"

#include <array>
#include <utility>

#include "plan/builtins.h"

namespace runner {

using plan::Opcode;

namespace {

using FastForm = std::pair<Opcode, FastOp>;

// The plan opcodes that have a fast form of their own. Slots owned by an arm
// and unsettled derives have none (see fast_kind_of); built-in calls have one
// per built-in below.
constexpr FastForm kFastForms[] = {
    {Opcode::Number, FastOp::Number},
    {Opcode::Bool, FastOp::Bool},
    {Opcode::Str, FastOp::Str},
    {Opcode::None, FastOp::NoneValue},
    {Opcode::Unit, FastOp::Unit},
    {Opcode::LoadSlot, FastOp::LoadSlot},
    {Opcode::LoadDerive, FastOp::LoadDerive},
    {Opcode::LoadItem, FastOp::LoadItem},
    {Opcode::LoadIndex, FastOp::LoadIndex},
    {Opcode::LoadBound, FastOp::LoadBound},
    {Opcode::LoadLocal, FastOp::LoadLocal},
    {Opcode::BindLocal, FastOp::BindLocal},
    {Opcode::DropLocal, FastOp::DropLocal},
    {Opcode::Pop, FastOp::Pop},
    {Opcode::Add, FastOp::Add},
    {Opcode::Sub, FastOp::Sub},
    {Opcode::Mul, FastOp::Mul},
    {Opcode::Div, FastOp::Div},
    {Opcode::Rem, FastOp::Rem},
    {Opcode::Neg, FastOp::Neg},
    {Opcode::Lt, FastOp::Lt},
    {Opcode::Le, FastOp::Le},
    {Opcode::Gt, FastOp::Gt},
    {Opcode::Ge, FastOp::Ge},
    {Opcode::Eq, FastOp::Eq},
    {Opcode::Ne, FastOp::Ne},
    {Opcode::Not, FastOp::Not},
    {Opcode::Concat, FastOp::Concat},
    {Opcode::Jump, FastOp::Jump},
    {Opcode::JumpIfFalse, FastOp::JumpIfFalse},
    {Opcode::Return, FastOp::Return},
    {Opcode::CallFn, FastOp::CallFn},
};

// The built-ins with a fast form: toString, floor, max, min, ceil, round.
constexpr std::pair<std::uint8_t, FastOp> kFastBuiltins[] = {
    {4, FastOp::ToText}, {5, FastOp::Floor}, {6, FastOp::Max},
    {7, FastOp::Min},    {45, FastOp::Ceil}, {46, FastOp::Round},
};

constexpr auto kFastFormOf = [] {
  std::array<FastOp, plan::kOpcodeCount> t{};
  t.fill(FastOp::Decline);
  for (auto [op, fast] : kFastForms)
    t[static_cast<std::size_t>(op)] = fast;
  return t;
}();

constexpr auto kFastBuiltinOf = [] {
  std::array<FastOp, plan::kBuiltinCount> t{};
  t.fill(FastOp::Decline);
  for (auto [id, fast] : kFastBuiltins)
    t[id] = fast;
  return t;
}();

// Each fast opcode stands for one plan instruction at most once, and the
// operands of every plan opcode with a fast form fit a fast instruction:
// a number alone, or a 32-bit operand and a local.
constexpr bool fast_forms_sound() {
  std::array<int, kFastOpCount> uses{};
  for (auto [op, fast] : kFastForms) {
    if (fast == FastOp::Decline || ++uses[static_cast<std::size_t>(fast)] != 1) return false;
    const plan::OpcodeInfo& info = plan::opcode_info(op);
    if (info.op_class == plan::OpClass::Builtin || info.operand_count > 2) return false;
    if (info.operand_count == 2 && info.operands[1].kind != plan::OperandKind::U16) return false;
  }
  for (auto [id, fast] : kFastBuiltins) {
    if (id >= plan::kBuiltinCount || ++uses[static_cast<std::size_t>(fast)] != 1) return false;
  }
  return true;
}
static_assert(fast_forms_sound());

}  // namespace

FastOp fast_kind_of(const plan::Plan& plan, const Instruction& ins) {
  const auto op = static_cast<std::size_t>(ins.op);
  if (op >= plan::kOpcodeCount) return FastOp::Decline;
  switch (ins.op) {
    case Opcode::LoadSlot:
      // Only global slots: an arm's slot lives in its store.
      if (ins.a >= plan.slots.size() || plan.slots[ins.a].owner.has_value()) {
        return FastOp::Decline;
      }
      break;
    case Opcode::LoadDerive:
      // Only settled derives; an unsettled one is evaluated on demand.
      if (ins.a < plan.derives.size() && plan.derives[ins.a].unsettled) return FastOp::Decline;
      break;
    case Opcode::Call:
      return ins.a < plan::kBuiltinCount ? kFastBuiltinOf[ins.a] : FastOp::Decline;
    default:
      break;
  }
  return kFastFormOf[op];
}

FastInstr fast_instr_of(const plan::Plan& plan, const Instruction& ins) {
  FastInstr f;
  f.op = fast_kind_of(plan, ins);
  const plan::OpcodeInfo& info = plan::opcode_info(ins.op);
  // A built-in's fast form names the built-in itself.
  if (info.op_class == plan::OpClass::Builtin) return f;
  if (info.operand_count == 1 && info.operands[0].kind == plan::OperandKind::U64) {
    f.c = ins.wide;  // a number's bits
    return f;
  }
  f.b = static_cast<std::uint32_t>(ins.a);
  if (info.operand_count == 2 && info.operands[1].kind == plan::OperandKind::U16) {
    f.a = static_cast<std::uint16_t>(ins.b);  // a function call's first local
  } else {
    f.c = ins.b;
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
      if (!out.fast.empty()) out.fast.back().op = FastOp::Decline;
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
