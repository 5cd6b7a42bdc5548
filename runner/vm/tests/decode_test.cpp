#include <gtest/gtest.h>

#include <bit>

#include "runner/testing/vm_fixture.h"
#include "runner/vm/instruction.h"

namespace runner::testing {
namespace {

TEST(Decode, LiteralEncodings) {
  const std::vector<std::uint8_t> number{0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  CodeCursor c{number, 0};
  auto ins = decode_instruction(c);
  ASSERT_TRUE(ins);
  EXPECT_EQ(ins->op, Opcode::Number);
  EXPECT_EQ(std::bit_cast<double>(ins->wide), 1.0);
  EXPECT_EQ(ins->a, 0u);
  EXPECT_EQ(c.pos, 9u);

  const std::vector<std::uint8_t> send{0x29, 3, 0, 0, 0, 0x11, 0, 0, 0, 2, 0};
  CodeCursor s{send, 0};
  ins = decode_instruction(s);
  ASSERT_TRUE(ins);
  EXPECT_EQ(ins->op, Opcode::Send);
  EXPECT_EQ(ins->a, 3u);
  EXPECT_EQ(ins->b, 17u);
  EXPECT_EQ(ins->c, 2u);
  EXPECT_EQ(s.pos, 11u);

  Assembler a;
  a.op(Opcode::CallFn, 7, 4);
  auto bytes = a.finish();
  CodeCursor f{bytes, 0};
  ins = decode_instruction(f);
  ASSERT_TRUE(ins);
  EXPECT_EQ(ins->a, 7u);
  EXPECT_EQ(ins->b, 4u);
}

TEST(Decode, FailuresAreMalformedAtTheOpcode) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::size_t at;
  } cases[] = {
      {{0x04, 0x00, 0x00, 0x00}, 1},  // Unit, then Number cut in its operand
      {{0x37}, 0},                    // opcode 55
      {{0xFF}, 0},
      {{}, 0},
      {{0x29, 3, 0, 0, 0, 0x11, 0, 0, 0, 2}, 0},  // Send one byte short
  };
  for (const Case& c : cases) {
    CodeCursor cur{c.bytes, c.at};
    auto ins = decode_instruction(cur);
    ASSERT_FALSE(ins);
    EXPECT_EQ(ins.error(), fault(VmFaultKind::Malformed, c.at));
    EXPECT_EQ(cur.pos, c.at);
  }
}

TEST(FaultText, DebugForm) {
  struct Case {
    VmFault fault;
    const char* text;
  } cases[] = {
      {fault(VmFaultKind::TypeMismatch, 3, op(Opcode::Add)), "TypeMismatch { pc: 3, op: Add }"},
      {fault(VmFaultKind::StackUnderflow, 12), "StackUnderflow { pc: 12 }"},
      {VmFault::no_result(), "NoResult"},
      {fault(VmFaultKind::RangeCount, 1, 1), "RangeCount { pc: 1, non_finite: true }"},
      {fault(VmFaultKind::RangeCount, 1, 0), "RangeCount { pc: 1, non_finite: false }"},
      {fault(VmFaultKind::BadScope, 4, 2), "BadScope { pc: 4, depth: 2 }"},
      {fault(VmFaultKind::Arity, 9, 4), "Arity { pc: 9, expected: 4 }"},
      {fault(VmFaultKind::WriteNotDeclared, 1, 7), "WriteNotDeclared { pc: 1, slot: 7 }"},
      {fault(VmFaultKind::BadJump, 0, 99), "BadJump { pc: 0, target: 99 }"},
      {fault(VmFaultKind::BadField, 2, 5), "BadField { pc: 2, index: 5 }"},
      {fault(VmFaultKind::CallDepth, 6), "CallDepth { pc: 6 }"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vm_fault_text(c.fault), c.text);
  EXPECT_EQ(vm_fault_text(fault(VmFaultKind::TypeMismatch, 3, op(Opcode::Filter)), true),
            "TypeMismatch {\n    pc: 3,\n    op: Filter,\n}");
}

}  // namespace
}  // namespace runner::testing
