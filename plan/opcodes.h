#pragma once
// The instruction set of plan code: 55 opcodes, each an opcode byte followed
// directly by its operands (little-endian, no padding). This one table gives
// every opcode's name, operand layout, class and stack effect; the code check,
// the assembler for tests, the virtual machine's decoder and interpreters, the
// fast forms and the code analyses all read it instead of listing opcodes of
// their own. The whole table is checked when it is compiled (opcodes.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/fault.h"

namespace plan {

enum class Opcode : std::uint8_t {
  Number = 0,
  Bool = 1,
  Str = 2,
  None = 3,
  Unit = 4,
  Some = 5,
  LoadSlot = 6,
  LoadDerive = 7,
  LoadResource = 8,
  LoadParam = 9,
  LoadItem = 10,
  LoadBound = 11,
  Field = 12,
  Record = 13,
  List = 14,
  Add = 15,
  Sub = 16,
  Mul = 17,
  Div = 18,
  Rem = 19,
  Neg = 20,
  Eq = 21,
  Ne = 22,
  Lt = 23,
  Le = 24,
  Gt = 25,
  Ge = 26,
  Not = 27,
  Concat = 28,
  Jump = 29,
  JumpIfFalse = 30,
  JumpIfNone = 31,
  Unwrap = 32,
  Call = 33,
  StoreSlot = 34,
  Command = 35,
  Pop = 36,
  BindLocal = 37,
  LoadLocal = 38,
  DropLocal = 39,
  Return = 40,
  Send = 41,
  Refresh = 42,
  PendingResource = 43,
  PendingMutation = 44,
  FailedResource = 45,
  NativeProps = 46,
  LoadIndex = 47,
  Map = 48,
  Filter = 49,
  FailureResource = 50,
  FailedMutation = 51,
  FailureMutation = 52,
  CurrentResource = 53,
  CallFn = 54,
};

inline constexpr std::size_t kOpcodeCount = 55;

// Operand kinds and their widths: U8 1, U16 2, U32 4, U64 8 (the bits of a
// double, which must be finite), StringId 4 (a plan string), Enum 1 (a
// member of the named enumeration), Index 4 (a row of the named table).
enum class OperandKind : std::uint8_t { U8, U16, U32, U64, StringId, Enum, Index };

// The plan tables that Index operands name.
enum class CodeTable : std::uint8_t { Slots, Derives, Resources, Types, Mutations, Fns };
inline constexpr std::size_t kCodeTableCount = 6;
std::string_view code_table_name(CodeTable table);

// The one enumeration an operand names: the built-in functions.
inline constexpr std::string_view kStdlibEnumName = "Stdlib";
inline constexpr std::uint32_t kStdlibSize = 71;

constexpr std::size_t operand_width(OperandKind kind) {
  switch (kind) {
    case OperandKind::U8:
    case OperandKind::Enum:
      return 1;
    case OperandKind::U16:
      return 2;
    case OperandKind::U32:
    case OperandKind::StringId:
    case OperandKind::Index:
      return 4;
    case OperandKind::U64:
      return 8;
  }
  return 0;
}

struct OperandLayout {
  OperandKind kind;
  CodeTable table = CodeTable::Slots;  // Index operands only
  // U32 operands of the jump and loop opcodes: a byte offset within the same
  // slice.
  bool jump_target = false;

  constexpr std::size_t width() const { return operand_width(kind); }
};

// What an opcode does, in the terms the analyses of code ask about.
enum class OpClass : std::uint8_t {
  Constant,    // pushes its operand (or a fixed value)
  StateRead,   // pushes a row of the slot, derive or resource table
  ParamRead,   // pushes a parameter of the running code
  ScopeRead,   // pushes the item, bound value or row index of an enclosing scope
  LocalRead,   // pushes a local
  Status,      // pushes the pending, failed, failure or current state of a row
  Build,       // makes a value of values taken from the stack (record, list, option, props)
  Access,      // takes a value apart (a record's field, an option's value)
  Arithmetic,  // numbers to a number
  Comparison,  // two values to a truth value
  Logic,       // a truth value to a truth value
  Text,        // two texts to one
  Jump,        // moves the pc within the slice
  Builtin,     // a built-in function
  FnCall,      // a plan function
  Effect,      // records a write, command, send or refresh; pushes nothing
  Discard,     // drops the top value
  Local,       // binds or drops a local
  Return,      // ends the code with the top value
  Loop,        // runs the following body once per element of a list
};
inline constexpr std::size_t kOpClassCount = 20;

// How many values an opcode takes from the top of the stack: a fixed number,
// or one its operand or the plan gives.
enum class PopCount : std::uint8_t {
  Fixed,         // StackEffect::pops
  OperandA,      // the first operand (List)
  OperandB,      // the second operand (Command)
  OperandC,      // the third operand (Send)
  TwiceA,        // two per pair of the first operand (NativeProps)
  RecordFields,  // the fields of the record type the first operand names (Record)
  BuiltinArity,  // the operand count of the built-in the first operand names (Call)
};

struct StackEffect {
  PopCount count = PopCount::Fixed;
  std::uint8_t pops = 0;    // with PopCount::Fixed
  std::uint8_t pushes = 0;  // always fixed: 0 or 1
  // Reads the top value without taking it (JumpIfNone), or starts a body on
  // it (the loops, which also take it).
  bool reads_top = false;
  std::int8_t locals = 0;  // locals bound (+1) or dropped (-1)
};

struct OpcodeInfo {
  Opcode code;
  std::string_view name;
  std::uint8_t operand_count;
  std::array<OperandLayout, 3> operands;
  // Map opens a region that ends at its target: no jump may cross its edge.
  bool opens_region;
  OpClass op_class;
  StackEffect effect;

  constexpr std::span<const OperandLayout> layout() const {
    return {operands.data(), operand_count};
  }
  // Has a jump target (the jumps and the loops, whose target is their end).
  constexpr bool is_jump() const { return operand_count > 0 && operands[0].jump_target; }
  // The first operand names a row of `t`.
  constexpr bool indexes(CodeTable t) const {
    return operand_count > 0 && operands[0].kind == OperandKind::Index && operands[0].table == t;
  }
  // 1 plus the operand widths.
  constexpr std::size_t length() const {
    std::size_t n = 1;
    for (const OperandLayout& o : layout())
      n += o.width();
    return n;
  }
  // The values taken from the stack, for operands `a`, `b`, `c`; the record
  // and built-in variants need the plan's answer, passed as `plan_count`.
  constexpr std::uint64_t pops(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                               std::uint64_t plan_count = 0) const {
    switch (effect.count) {
      case PopCount::Fixed:
        return effect.pops;
      case PopCount::OperandA:
        return a;
      case PopCount::OperandB:
        return b;
      case PopCount::OperandC:
        return c;
      case PopCount::TwiceA:
        return 2 * a;
      case PopCount::RecordFields:
      case PopCount::BuiltinArity:
        return plan_count;
    }
    return 0;
  }
  // The values at the top that the opcode looks at: those it takes, or the
  // one it reads in place.
  constexpr std::uint64_t values_read(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                      std::uint64_t plan_count = 0) const {
    const std::uint64_t n = pops(a, b, c, plan_count);
    return n == 0 && effect.reads_top ? 1 : n;
  }
};

namespace opcode_table {

using K = OperandKind;
using T = CodeTable;
using C = OpClass;
using P = PopCount;

inline constexpr OperandLayout u8{K::U8};
inline constexpr OperandLayout u16{K::U16};
inline constexpr OperandLayout u32{K::U32};
inline constexpr OperandLayout u64{K::U64};
inline constexpr OperandLayout text{K::StringId};
inline constexpr OperandLayout stdlib{K::Enum};
inline constexpr OperandLayout target{K::U32, T::Slots, true};
constexpr OperandLayout index(T t) {
  return {K::Index, t};
}

// Stack effects: takes n, pushes m; takes a count an operand or the plan gives.
constexpr StackEffect fx(std::uint8_t pops, std::uint8_t pushes) {
  return {P::Fixed, pops, pushes, false, 0};
}
constexpr StackEffect counted(P count) {
  return {count, 0, 1, false, 0};
}
constexpr StackEffect takes(P count) {
  return {count, 0, 0, false, 0};
}
inline constexpr StackEffect kPeek{P::Fixed, 0, 0, true, 0};
inline constexpr StackEffect kLoop{P::Fixed, 1, 1, true, 0};
inline constexpr StackEffect kBind{P::Fixed, 1, 0, false, 1};
inline constexpr StackEffect kUnbind{P::Fixed, 0, 0, false, -1};

using O = Opcode;

constexpr OpcodeInfo op(O o, std::string_view name, C c, StackEffect e) {
  return {o, name, 0, {}, false, c, e};
}
constexpr OpcodeInfo op(O o, std::string_view name, C c, StackEffect e, OperandLayout a) {
  return {o, name, 1, {a}, false, c, e};
}
constexpr OpcodeInfo op(O o, std::string_view name, C c, StackEffect e, OperandLayout a,
                        OperandLayout b) {
  return {o, name, 2, {a, b}, false, c, e};
}
constexpr OpcodeInfo op(O o, std::string_view name, C c, StackEffect e, OperandLayout a,
                        OperandLayout b, OperandLayout d) {
  return {o, name, 3, {a, b, d}, false, c, e};
}
constexpr OpcodeInfo region(O o, std::string_view name, C c, StackEffect e) {
  return {o, name, 1, {target}, true, c, e};
}

// One row per opcode, in the order of the opcode bytes (checked).
// clang-format off
inline constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodes = {{
    op(O::Number,          "Number",          C::Constant,   fx(0, 1), u64),
    op(O::Bool,            "Bool",            C::Constant,   fx(0, 1), u8),
    op(O::Str,             "Str",             C::Constant,   fx(0, 1), text),
    op(O::None,            "None",            C::Constant,   fx(0, 1)),
    op(O::Unit,            "Unit",            C::Constant,   fx(0, 1)),
    op(O::Some,            "Some",            C::Build,      fx(1, 1)),
    op(O::LoadSlot,        "LoadSlot",        C::StateRead,  fx(0, 1), index(T::Slots)),
    op(O::LoadDerive,      "LoadDerive",      C::StateRead,  fx(0, 1), index(T::Derives)),
    op(O::LoadResource,    "LoadResource",    C::StateRead,  fx(0, 1), index(T::Resources)),
    op(O::LoadParam,       "LoadParam",       C::ParamRead,  fx(0, 1), u16),
    op(O::LoadItem,        "LoadItem",        C::ScopeRead,  fx(0, 1), u16),
    op(O::LoadBound,       "LoadBound",       C::ScopeRead,  fx(0, 1), u16),
    op(O::Field,           "Field",           C::Access,     fx(1, 1), u16),
    op(O::Record,          "Record",          C::Build,      counted(P::RecordFields),
                                                             index(T::Types)),
    op(O::List,            "List",            C::Build,      counted(P::OperandA), u32),
    op(O::Add,             "Add",             C::Arithmetic, fx(2, 1)),
    op(O::Sub,             "Sub",             C::Arithmetic, fx(2, 1)),
    op(O::Mul,             "Mul",             C::Arithmetic, fx(2, 1)),
    op(O::Div,             "Div",             C::Arithmetic, fx(2, 1)),
    op(O::Rem,             "Rem",             C::Arithmetic, fx(2, 1)),
    op(O::Neg,             "Neg",             C::Arithmetic, fx(1, 1)),
    op(O::Eq,              "Eq",              C::Comparison, fx(2, 1)),
    op(O::Ne,              "Ne",              C::Comparison, fx(2, 1)),
    op(O::Lt,              "Lt",              C::Comparison, fx(2, 1)),
    op(O::Le,              "Le",              C::Comparison, fx(2, 1)),
    op(O::Gt,              "Gt",              C::Comparison, fx(2, 1)),
    op(O::Ge,              "Ge",              C::Comparison, fx(2, 1)),
    op(O::Not,             "Not",             C::Logic,      fx(1, 1)),
    op(O::Concat,          "Concat",          C::Text,       fx(2, 1)),
    op(O::Jump,            "Jump",            C::Jump,       fx(0, 0), target),
    op(O::JumpIfFalse,     "JumpIfFalse",     C::Jump,       fx(1, 0), target),
    op(O::JumpIfNone,      "JumpIfNone",      C::Jump,       kPeek, target),
    op(O::Unwrap,          "Unwrap",          C::Access,     fx(1, 1)),
    op(O::Call,            "Call",            C::Builtin,    counted(P::BuiltinArity), stdlib),
    op(O::StoreSlot,       "StoreSlot",       C::Effect,     fx(1, 0), index(T::Slots)),
    op(O::Command,         "Command",         C::Effect,     takes(P::OperandB), text, u16),
    op(O::Pop,             "Pop",             C::Discard,    fx(1, 0)),
    op(O::BindLocal,       "BindLocal",       C::Local,      kBind),
    op(O::LoadLocal,       "LoadLocal",       C::LocalRead,  fx(0, 1), u16),
    op(O::DropLocal,       "DropLocal",       C::Local,      kUnbind),
    op(O::Return,          "Return",          C::Return,     fx(1, 0)),
    op(O::Send,            "Send",            C::Effect,     takes(P::OperandC),
                                                             index(T::Mutations), text, u16),
    op(O::Refresh,         "Refresh",         C::Effect,     fx(0, 0), index(T::Resources)),
    op(O::PendingResource, "PendingResource", C::Status,     fx(0, 1), index(T::Resources)),
    op(O::PendingMutation, "PendingMutation", C::Status,     fx(0, 1), index(T::Mutations)),
    op(O::FailedResource,  "FailedResource",  C::Status,     fx(0, 1), index(T::Resources)),
    op(O::NativeProps,     "NativeProps",     C::Build,      counted(P::TwiceA), u32),
    op(O::LoadIndex,       "LoadIndex",       C::ScopeRead,  fx(0, 1), u16),
    region(O::Map,         "Map",             C::Loop,       kLoop),
    op(O::Filter,          "Filter",          C::Loop,       kLoop, target),
    op(O::FailureResource, "FailureResource", C::Status,     fx(0, 1), index(T::Resources)),
    op(O::FailedMutation,  "FailedMutation",  C::Status,     fx(0, 1), index(T::Mutations)),
    op(O::FailureMutation, "FailureMutation", C::Status,     fx(0, 1), index(T::Mutations)),
    op(O::CurrentResource, "CurrentResource", C::Status,     fx(0, 1), index(T::Resources)),
    op(O::CallFn,          "CallFn",          C::FnCall,     fx(0, 1), index(T::Fns), u16),
}};
// clang-format on

}  // namespace opcode_table

// The entry of an opcode byte; nothing for bytes 55 to 255.
constexpr const OpcodeInfo* opcode_info(std::uint8_t byte) {
  return byte < kOpcodeCount ? &opcode_table::kOpcodes[byte] : nullptr;
}
constexpr const OpcodeInfo& opcode_info(Opcode op) {
  const auto byte = static_cast<std::uint8_t>(op);
  if (byte >= kOpcodeCount) base::internal_fault("opcode out of range");
  return opcode_table::kOpcodes[byte];
}
constexpr OpClass op_class(Opcode op) {
  return opcode_info(op).op_class;
}
std::span<const OperandLayout> operand_layout(Opcode op);
std::string_view opcode_name(Opcode op);
// By name (as written by the assembler); nothing for an unknown name.
std::optional<Opcode> opcode_by_name(std::string_view name);

// A set of opcodes as one 64-bit mask, for classifications asked per
// instruction.
using OpcodeSet = std::uint64_t;
static_assert(kOpcodeCount <= 64);
constexpr bool contains(OpcodeSet set, Opcode op) {
  return ((set >> static_cast<std::uint8_t>(op)) & 1) != 0;
}
// The opcodes for which `pred(info)` holds.
template <typename Pred>
constexpr OpcodeSet opcodes_where(Pred pred) {
  OpcodeSet set = 0;
  for (std::size_t i = 0; i < kOpcodeCount; ++i)
    if (pred(opcode_table::kOpcodes[i])) set |= OpcodeSet{1} << i;
  return set;
}

}  // namespace plan
