#pragma once
// The check of one code slice before anything runs it: every instruction
// well formed by its operand layout, numbers finite, indices inside their
// tables, only forward jumps that land on instruction starts (or the slice's
// end), no jump across the edge of a `Map` region, and a final `Return`.

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "plan/error.h"
#include "plan/opcodes.h"

namespace plan {

// What the operands of a slice are checked against: the string table's count
// and the row count of each table that Index operands name.
struct CodeLimits {
  std::uint32_t strings = 0;
  std::array<std::uint32_t, kCodeTableCount> rows{};

  std::uint32_t& rows_of(CodeTable t) { return rows[static_cast<std::size_t>(t)]; }
  std::uint32_t rows_of(CodeTable t) const { return rows[static_cast<std::size_t>(t)]; }
};

// Checks the bytes of one slice; the first problem in instruction order,
// then jump order, then region order.
std::expected<void, CodeError> validate_code_slice(std::span<const std::uint8_t> slice,
                                                   const CodeLimits& limits);

// One instruction of a slice that passed the check.
struct CodeInstruction {
  std::uint32_t pc;
  Opcode op;
  // Operands in layout order; a U64 operand holds the double's bits.
  std::array<std::uint64_t, 3> operands;
  std::uint32_t length;  // 1 + operand widths
};

// Reads the instruction at `pc` of a slice. Stops the program when it does
// not fit: callers walk only slices that passed the check.
CodeInstruction read_checked_instruction(std::span<const std::uint8_t> slice, std::uint32_t pc);

// Calls `visit` with each instruction of a checked slice in order.
template <typename F>
void for_each_instruction(std::span<const std::uint8_t> slice, F&& visit) {
  std::uint32_t pc = 0;
  while (pc < slice.size()) {
    CodeInstruction ins = read_checked_instruction(slice, pc);
    pc += ins.length;
    visit(ins);
  }
}

}  // namespace plan
