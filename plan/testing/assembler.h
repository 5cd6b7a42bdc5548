#pragma once
// Writes plan code from readable instructions, for tests and fixture plans.
// The operand layouts come from the one opcode table (plan/opcodes.h), so
// what is assembled here is what the code check and the machine read.
//
// In code:
//
//   Assembler a;
//   Label done = a.label();
//   a.op(Opcode::LoadSlot, 0).op(Opcode::JumpIfFalse, done)
//    .number(1.5).op(Opcode::Pop)
//    .bind(done).op(Opcode::Unit).op(Opcode::Return);
//   std::vector<std::uint8_t> code = a.finish();
//
// Or as text, one instruction a line ("#" starts a comment, "name:" binds a
// label, "@name" uses one, a quoted operand of a string id is resolved
// through the given function):
//
//   auto code = assemble(R"(
//       LoadSlot 0
//       JumpIfFalse @done
//       Number 1.5
//       Pop
//     done:
//       Unit
//       Return
//   )");
//
// Mistakes in what is assembled (an unknown name, a wrong operand count, an
// operand too wide for its field, an unbound label) stop with a message that
// names the line or the instruction.

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plan/opcodes.h"
#include "plan/testing/builder.h"

namespace plan::testing {

struct Label {
  std::uint32_t id;
};

// One operand as written: an unsigned number, a double (for `Number`), or a
// label (for jump targets).
struct AsmOperand {
  std::variant<std::uint64_t, double, Label> value;

  AsmOperand(std::uint64_t v) : value(v) {}  // NOLINT: implicit on purpose
  AsmOperand(std::uint32_t v) : value(std::uint64_t{v}) {}
  AsmOperand(int v);
  AsmOperand(double v) : value(v) {}
  AsmOperand(Label l) : value(l) {}
};

class Assembler {
 public:
  // Appends one instruction; operands in layout order. A `Number` operand
  // may be given as a double or a whole number; jump operands as labels or
  // as plain offsets.
  Assembler& op(Opcode op, std::initializer_list<AsmOperand> operands = {});
  template <typename... A>
  Assembler& op(Opcode o, A... operands) {
    return op(o, {AsmOperand(operands)...});
  }
  // `Number` with the given bit pattern (to write NaN or an infinity on
  // purpose).
  Assembler& number_bits(std::uint64_t bits);
  Assembler& number(double d) { return op(Opcode::Number, {AsmOperand(d)}); }
  // Bytes as they are (for malformed code).
  Assembler& raw(std::initializer_list<std::uint8_t> bytes);

  Label label();
  // Binds `l` to the current offset.
  Assembler& bind(Label l);
  // A named label (the text form's labels); made on first use.
  Label named(std::string_view name);

  // The offset of the next instruction.
  std::uint32_t size() const { return static_cast<std::uint32_t>(code_.size()); }
  // Resolves labels and hands the bytes over.
  std::vector<std::uint8_t> finish();

 private:
  struct Fixup {
    std::size_t at;
    std::uint32_t label;
  };
  std::vector<std::uint8_t> code_;
  std::vector<std::int64_t> labels_;  // offset, or -1 while unbound
  std::vector<std::string> label_names_;
  std::vector<Fixup> fixups_;
};

// Resolves a quoted string operand to a plan string id.
using StringIds = std::function<std::uint32_t(std::string_view)>;

// The text form; errors name the line ("line 3: ...").
std::expected<std::vector<std::uint8_t>, std::string> try_assemble(std::string_view text,
                                                                   const StringIds& strings = {});
// As try_assemble; a mistake stops the program with the message.
std::vector<std::uint8_t> assemble(std::string_view text, const StringIds& strings = {});
// Assembles `text` into the builder's code, its quoted strings taken into the
// builder's string table.
CodeRange assemble_into(PlanBuilder& b, std::string_view text);

// The text form of well-formed code: one instruction a line, jump targets
// as labels "L<offset>". Reading it back with `assemble` gives the same
// bytes. Code that does not decode ends with a ".bytes" line of the rest.
std::string disassemble(std::span<const std::uint8_t> code);

}  // namespace plan::testing
