#pragma once
// The fast form of plan code: one 16-byte instruction per plan instruction
// (or per fused pair), and the plan-wide table of the code blob decoded once
// in that form. The fast interpreter runs it; the binding compiler builds
// binding programs from it.

#include <cstdint>
#include <vector>

#include "plan/plan.h"
#include "runner/vm/instruction.h"

namespace runner {

// Fast opcodes. 1 to 38 stand for one plan instruction each; 39 to 54 fuse
// two adjacent ones (the second never a jump target).
enum class FastOp : std::uint8_t {
  Decline = 0,  // no fast form: the fast loop declines the body
  Number = 1,
  Bool = 2,
  Str = 3,
  NoneValue = 4,
  Unit = 5,
  LoadSlot = 6,
  LoadDerive = 7,
  LoadItem = 8,
  LoadIndex = 9,
  LoadBound = 10,
  LoadLocal = 11,
  BindLocal = 12,
  DropLocal = 13,
  Pop = 14,
  Add = 15,
  Sub = 16,
  Mul = 17,
  Div = 18,
  Rem = 19,
  Neg = 20,
  Lt = 21,
  Le = 22,
  Gt = 23,
  Ge = 24,
  Eq = 25,
  Ne = 26,
  Not = 27,
  Concat = 28,
  Jump = 29,
  JumpIfFalse = 30,
  Return = 31,
  CallFn = 32,
  Floor = 33,
  Ceil = 34,
  Round = 35,
  Max = 36,
  Min = 37,
  ToText = 38,
  AddImm = 39,
  SubImm = 40,
  MulImm = 41,
  DivImm = 42,
  RemImm = 43,
  LeImm = 44,
  LtImm = 45,
  GeImm = 46,
  GtImm = 47,
  AddLocal = 48,
  SubLocal = 49,
  MulLocal = 50,
  DivLocal = 51,
  RemLocal = 52,
  ToTextConcat = 53,
  ConcatStr = 54,
};

inline constexpr std::uint8_t kFastOpCount = 55;

struct FastInstr {
  FastOp op = FastOp::Decline;
  std::uint8_t pad = 0;
  std::uint16_t a = 0;  // CallFn: the first argument's local
  std::uint32_t b = 0;  // the 32-bit operand (slot, string, jump target, function, ...)
  std::uint64_t c = 0;  // the 64-bit operand: a double's bits
};
static_assert(sizeof(FastInstr) == 16);

// The fast opcode of one decoded plan instruction; Decline when it has no
// fast form. Slots owned by an arm and unsettled derives have none.
FastOp fast_kind_of(const plan::Plan& plan, const Instruction& ins);

// The fast instruction for a decoded one: its kind and operands.
FastInstr fast_instr_of(const plan::Plan& plan, const Instruction& ins);

// The code blob decoded once per plan.
struct DecodedCode {
  static constexpr std::size_t kMaxCodeBytes = 65'536;
  static constexpr std::size_t kMaxInstructions = 4'096;

  std::vector<DecodedEntry> decoded;  // the general interpreter's form
  std::vector<FastInstr> fast;        // one per decoded instruction, unfused
  // Per byte offset of the blob plus one: 1 + the index of the instruction that
  // starts there, else 0. The end entry is written only when the whole blob
  // was decoded.
  std::vector<std::uint16_t> offset_index;

  bool empty() const { return decoded.empty(); }
  // The instruction index range [first, end) of a body, when both its ends
  // fall on decoded instruction boundaries.
  bool body_range(std::uint32_t start, std::uint32_t length, std::uint32_t& first,
                  std::uint32_t& end) const;
};

// Decodes the whole code blob: at most 4,096 instructions, nothing for a blob
// above 65,536 bytes; a byte that does not decode is skipped and the
// instruction before it loses its fast form.
DecodedCode predecode_code_blob(const plan::Plan& plan);

}  // namespace runner
