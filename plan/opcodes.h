#pragma once
// The instruction set of plan code: 55 opcodes, each an opcode byte followed
// directly by its operands (little-endian, no padding). This one table gives
// every opcode's name and operand layout; the code check, the assembler for
// tests and the virtual machine's decoder all read it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

struct OperandLayout {
  OperandKind kind;
  CodeTable table = CodeTable::Slots;  // Index operands only
  // U32 operands of the jump opcodes: a byte offset within the same slice.
  bool jump_target = false;

  std::size_t width() const;
};

struct OpcodeInfo {
  std::string_view name;
  std::uint8_t operand_count;
  std::array<OperandLayout, 3> operands;
  // Map opens a region that ends at its target: no jump may cross its edge.
  bool opens_region;

  std::span<const OperandLayout> layout() const { return {operands.data(), operand_count}; }
  bool is_jump() const { return operand_count > 0 && operands[0].jump_target; }
  // 1 plus the operand widths.
  std::size_t length() const;
};

std::size_t operand_width(OperandKind kind);

// The entry of an opcode byte; nothing for bytes 55 to 255.
const OpcodeInfo* opcode_info(std::uint8_t byte);
const OpcodeInfo& opcode_info(Opcode op);
std::span<const OperandLayout> operand_layout(Opcode op);
std::string_view opcode_name(Opcode op);
// By name (as written by the assembler); nothing for an unknown name.
std::optional<Opcode> opcode_by_name(std::string_view name);

}  // namespace plan
