#include "plan/opcodes.h"

#include "base/fault.h"

namespace plan {
namespace {

using opcode_table::kOpcodes;

// ---- The whole table, checked when it is compiled ----

constexpr bool names_unique() {
  for (std::size_t i = 0; i < kOpcodeCount; ++i) {
    if (kOpcodes[i].name.empty()) return false;
    for (std::size_t j = i + 1; j < kOpcodeCount; ++j)
      if (kOpcodes[i].name == kOpcodes[j].name) return false;
  }
  return true;
}

// Every operand list is consistent with its count, and only the last
// operands may be absent.
constexpr bool layouts_sound(const OpcodeInfo& info) {
  if (info.operand_count > info.operands.size()) return false;
  for (std::size_t i = 0; i < info.operand_count; ++i) {
    const OperandLayout& o = info.operands[i];
    if (o.jump_target && (i != 0 || o.kind != OperandKind::U32)) return false;
    if (o.kind != OperandKind::Index && o.table != CodeTable::Slots) return false;
  }
  // A U64 operand (a number) has no slot of its own beside another operand.
  for (std::size_t i = 0; i < info.operand_count; ++i)
    if (info.operands[i].kind == OperandKind::U64 && info.operand_count != 1) return false;
  return !info.opens_region || info.is_jump();
}

// The operand a counted effect reads is there and of the right kind.
constexpr bool count_has_operand(const OpcodeInfo& info) {
  const StackEffect& e = info.effect;
  switch (e.count) {
    case PopCount::Fixed:
      return true;
    case PopCount::OperandA:
    case PopCount::TwiceA:
      return info.operand_count >= 1 && e.pops == 0 &&
             (info.operands[0].kind == OperandKind::U32 ||
              info.operands[0].kind == OperandKind::U16) &&
             !info.operands[0].jump_target;
    case PopCount::OperandB:
      return info.operand_count >= 2 && e.pops == 0 && info.operands[1].kind == OperandKind::U16;
    case PopCount::OperandC:
      return info.operand_count >= 3 && e.pops == 0 && info.operands[2].kind == OperandKind::U16;
    case PopCount::RecordFields:
      return info.indexes(CodeTable::Types) && e.pops == 0;
    case PopCount::BuiltinArity:
      return info.operand_count == 1 && info.operands[0].kind == OperandKind::Enum && e.pops == 0;
  }
  return false;
}

constexpr bool fixed(const StackEffect& e, std::uint8_t pops, std::uint8_t pushes) {
  return e.count == PopCount::Fixed && e.pops == pops && e.pushes == pushes;
}

// Each class's effect: what the interpreters and analyses assume of it.
constexpr bool effect_fits_class(const OpcodeInfo& info) {
  const StackEffect& e = info.effect;
  if (e.pushes > 1) return false;
  if (e.locals != 0 && info.op_class != OpClass::Local) return false;
  if (e.reads_top && info.op_class != OpClass::Jump && info.op_class != OpClass::Loop) return false;
  if (info.is_jump() != (info.op_class == OpClass::Jump || info.op_class == OpClass::Loop)) {
    return false;
  }
  switch (info.op_class) {
    case OpClass::Constant:
      return fixed(e, 0, 1) &&
             (info.operand_count == 0 || info.operands[0].kind != OperandKind::Index);
    case OpClass::StateRead:
      return fixed(e, 0, 1) &&
             (info.indexes(CodeTable::Slots) || info.indexes(CodeTable::Derives) ||
              info.indexes(CodeTable::Resources));
    case OpClass::Status:
      return fixed(e, 0, 1) &&
             (info.indexes(CodeTable::Resources) || info.indexes(CodeTable::Mutations));
    case OpClass::ParamRead:
    case OpClass::ScopeRead:
    case OpClass::LocalRead:
      return fixed(e, 0, 1) && info.operand_count == 1 && info.operands[0].kind == OperandKind::U16;
    case OpClass::Build:
      return e.pushes == 1 && (e.count != PopCount::Fixed || e.pops == 1);
    case OpClass::Access:
    case OpClass::Logic:
      return fixed(e, 1, 1);
    case OpClass::Arithmetic:
      return fixed(e, 2, 1) || (fixed(e, 1, 1) && info.operand_count == 0);
    case OpClass::Comparison:
    case OpClass::Text:
      return fixed(e, 2, 1) && info.operand_count == 0;
    case OpClass::Jump:
      return e.pushes == 0 && e.count == PopCount::Fixed && e.pops <= 1 &&
             !(e.reads_top && e.pops != 0) && info.operand_count == 1 && !info.opens_region;
    case OpClass::Builtin:
      return e.count == PopCount::BuiltinArity && e.pushes == 1;
    case OpClass::FnCall:
      // Arguments are locals: the stack only gains the result.
      return fixed(e, 0, 1) && info.indexes(CodeTable::Fns) && info.operand_count == 2;
    case OpClass::Effect:
      return e.pushes == 0 && info.operand_count >= 1 && !e.reads_top;
    case OpClass::Discard:
      return fixed(e, 1, 0) && info.operand_count == 0;
    case OpClass::Local:
      return e.count == PopCount::Fixed && e.pushes == 0 && info.operand_count == 0 &&
             ((e.locals == 1 && e.pops == 1) || (e.locals == -1 && e.pops == 0));
    case OpClass::Return:
      return fixed(e, 1, 0) && info.operand_count == 0;
    case OpClass::Loop:
      return fixed(e, 1, 1) && e.reads_top && info.operand_count == 1;
  }
  return false;
}

constexpr bool table_sound() {
  if (kOpcodes.size() != kOpcodeCount || !names_unique()) return false;
  std::array<bool, kOpClassCount> class_used{};
  for (std::size_t i = 0; i < kOpcodeCount; ++i) {
    const OpcodeInfo& info = kOpcodes[i];
    // Each row sits at its opcode's byte: every opcode present, once.
    if (static_cast<std::size_t>(info.code) != i) return false;
    if (static_cast<std::size_t>(info.op_class) >= kOpClassCount) return false;
    class_used[static_cast<std::size_t>(info.op_class)] = true;
    if (!layouts_sound(info) || !count_has_operand(info) || !effect_fits_class(info)) return false;
  }
  for (bool used : class_used)
    if (!used) return false;
  return true;
}

static_assert(table_sound(), "the opcode table contradicts itself");
static_assert(static_cast<std::size_t>(Opcode::CallFn) + 1 == kOpcodeCount,
              "the last opcode closes the table");

}  // namespace

std::string_view code_table_name(CodeTable table) {
  switch (table) {
    case CodeTable::Slots:
      return "slots";
    case CodeTable::Derives:
      return "derives";
    case CodeTable::Resources:
      return "resources";
    case CodeTable::Types:
      return "types";
    case CodeTable::Mutations:
      return "mutations";
    case CodeTable::Fns:
      return "fns";
  }
  base::internal_fault("unknown code table");
}

std::span<const OperandLayout> operand_layout(Opcode op) {
  return opcode_info(op).layout();
}

std::string_view opcode_name(Opcode op) {
  return opcode_info(op).name;
}

std::optional<Opcode> opcode_by_name(std::string_view name) {
  for (std::size_t i = 0; i < kOpcodes.size(); ++i)
    if (kOpcodes[i].name == name) return static_cast<Opcode>(i);
  return std::nullopt;
}

}  // namespace plan
