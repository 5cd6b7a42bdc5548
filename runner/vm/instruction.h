#pragma once
// One decoded instruction of plan code and the decoder. The opcode table and
// the operand layouts are the plan's (plan/opcodes.h).

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "plan/opcodes.h"
#include "runner/vm/fault.h"

namespace runner {

struct VmPlan;

struct Instruction {
  std::uint64_t pc = 0;  // offset of the opcode byte in its span
  // Operand i of the layout goes to slot i; a U64 operand goes to `wide`
  // instead and leaves its slot 0.
  std::uint64_t a = 0, b = 0, c = 0;
  std::uint64_t wide = 0;
  plan::Opcode op = plan::Opcode::Number;
  // The general interpreter's plain-case kind of the instruction, set when
  // it enters a decode cache (0: none; in the padding behind `op`).
  std::uint8_t scalar = 0;
};

// The values the instruction takes from the top of the stack, by the opcode
// table. A Record takes its type's fields and a Call its built-in's operands;
// either takes none when its operand names nothing.
std::uint64_t values_popped(const VmPlan& plan, const Instruction& ins);
// The values at the top the instruction looks at: those it takes, or the one
// it reads in place (JumpIfNone).
std::uint64_t values_read(const VmPlan& plan, const Instruction& ins);

// A cursor over one span of code.
struct CodeCursor {
  std::span<const std::uint8_t> code;
  std::size_t pos = 0;
};

// Reads the instruction at the cursor and moves the cursor behind it. Any
// failure (no byte left, an unknown opcode, too few operand bytes) is
// Malformed at the opcode's offset and leaves the cursor where it was.
std::expected<Instruction, VmFault> decode_instruction(CodeCursor& cursor);

struct DecodedEntry {
  Instruction ins;
  std::uint64_t next = 0;  // the offset just behind the instruction
};

// The decoded instructions of one running span, kept only for code that runs
// more than once (list loop bodies): at most 4,096 entries and one u16 cell
// per code byte.
class DecodeCache {
 public:
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::size_t kMaxCodeLength = 65'536;

  std::size_t capacity() const { return capacity_; }
  void set_capacity(std::size_t code_length) {
    if (code_length <= kMaxCodeLength) capacity_ = code_length;
  }
  const DecodedEntry* find(std::uint64_t pc) const {
    if (pc >= index_.size() || index_[pc] == 0) return nullptr;
    return &entries_[index_[pc] - 1];
  }
  // The entry of the instruction behind `e` (an entry of this cache): most
  // often the one inserted after it.
  const DecodedEntry* next_after(const DecodedEntry& e) const {
    const DecodedEntry* n = &e + 1;
    if (n != entries_.data() + entries_.size() && n->ins.pc == e.next) return n;
    return find(e.next);
  }
  void insert(const DecodedEntry& e);
  // Sets the plain-case kind of the entry at `pc`, if there is one.
  void set_scalar(std::uint64_t pc, std::uint8_t kind) {
    if (pc < index_.size() && index_[pc] != 0) entries_[index_[pc] - 1].ins.scalar = kind;
  }

 private:
  std::size_t capacity_ = 0;
  std::vector<DecodedEntry> entries_;
  std::vector<std::uint16_t> index_;
};

}  // namespace runner
