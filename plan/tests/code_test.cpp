#include "plan/code.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "base/fault.h"
#include "plan/builtins.h"
#include "plan/testing/assembler.h"

namespace plan {
namespace {

using testing::assemble;
using testing::Assembler;
using testing::disassemble;
using testing::try_assemble;

CodeLimits limits() {
  CodeLimits l;
  l.strings = 4;
  l.rows = {3, 3, 3, 3, 3, 3};
  return l;
}

std::string check(std::span<const std::uint8_t> code) {
  auto r = validate_code_slice(code, limits());
  return r ? "ok" : error_text(r.error());
}

TEST(OpcodeTableTest, LayoutsAndLengths) {
  EXPECT_EQ(opcode_info(Opcode::Number).length(), 9u);
  EXPECT_EQ(opcode_info(Opcode::Send).length(), 11u);
  EXPECT_EQ(opcode_info(Opcode::CallFn).length(), 7u);
  EXPECT_EQ(opcode_info(Opcode::Command).length(), 7u);
  EXPECT_EQ(opcode_info(Opcode::Return).length(), 1u);
  EXPECT_EQ(opcode_name(Opcode::CallFn), "CallFn");
  EXPECT_EQ(opcode_by_name("FailureMutation"), Opcode::FailureMutation);
  EXPECT_EQ(opcode_info(std::uint8_t{55}), nullptr);
  int jumps = 0, regions = 0;
  for (std::uint8_t b = 0; b < kOpcodeCount; ++b) {
    jumps += opcode_info(b)->is_jump();
    regions += opcode_info(b)->opens_region;
    EXPECT_EQ(opcode_by_name(opcode_info(b)->name), static_cast<Opcode>(b));
  }
  EXPECT_EQ(jumps, 5);
  EXPECT_EQ(regions, 1);
  auto send = operand_layout(Opcode::Send);
  ASSERT_EQ(send.size(), 3u);
  EXPECT_EQ(send[0].kind, OperandKind::Index);
  EXPECT_EQ(code_table_name(send[0].table), "mutations");
  EXPECT_EQ(send[1].kind, OperandKind::StringId);
  EXPECT_EQ(send[2].kind, OperandKind::U16);
}

TEST(BuiltinTableTest, NamesAndOperandCounts) {
  EXPECT_EQ(builtin_operand_count(0), 0);
  EXPECT_EQ(builtin_name(0), "performanceNow");
  EXPECT_EQ(builtin_operand_count(50), 5);
  EXPECT_EQ(builtin_name(50), "formatDay");
  EXPECT_EQ(builtin_operand_count(24), 3);
  EXPECT_EQ(builtin_name(24), "t");
  EXPECT_EQ(builtin_name(19), "encodeURIComponent");
  EXPECT_EQ(builtin_name(70), "exp");
  EXPECT_THROW(builtin_name(71), base::InternalFault);
}

TEST(CodeCheckTest, EveryErrorOfOneSlice) {
  const std::uint64_t inf = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
  const std::uint64_t nan = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> code;
    const char* result;
  };
  Case cases[] = {
      {"empty", {}, "Empty"},
      {"no return", assemble("Unit"), "NoReturn"},
      {"return then more", assemble("Return\nUnit"), "NoReturn"},
      {"early return is fine here", assemble("Return\nUnit\nReturn"), "ok"},
      {"unknown opcode", assemble("Unit\n.bytes 55"), "UnknownOpcode { pc: 1, byte: 55 }"},
      {"opcode 255", assemble(".bytes 0xff"), "UnknownOpcode { pc: 0, byte: 255 }"},
      {"operand cut short", assemble("Unit\n.bytes 6 1 0"), "Truncated { pc: 1 }"},
      {"second operand cut short", assemble(".bytes 35 0 0 0 0 1"), "Truncated { pc: 0 }"},
      {"infinity", Assembler().number_bits(inf).op(Opcode::Return).finish(), "NonFinite { pc: 0 }"},
      {"NaN", Assembler().number_bits(nan).op(Opcode::Return).finish(), "NonFinite { pc: 0 }"},
      {"string past the table", assemble("Str 4\nReturn"),
       "BadIndex { pc: 0, table: \"strings\", index: 4 }"},
      {"last string", assemble("Str 3\nReturn"), "ok"},
      {"Stdlib 70", assemble("Call 70\nReturn"), "ok"},
      {"Stdlib 71", assemble("Call 71\nReturn"), "BadEnum { pc: 0, name: \"Stdlib\", value: 71 }"},
      {"fns index", assemble("CallFn 3 0\nReturn"), "BadIndex { pc: 0, table: \"fns\", index: 3 }"},
      {"mutation of Send", assemble("Send 3 0 0\nReturn"),
       "BadIndex { pc: 0, table: \"mutations\", index: 3 }"},
      {"string of Send", assemble("Send 2 9 0\nReturn"),
       "BadIndex { pc: 0, table: \"strings\", index: 9 }"},
      {"types", assemble("Record 7\nReturn"), "BadIndex { pc: 0, table: \"types\", index: 7 }"},
      {"jump to itself", assemble("Jump 0\nReturn"), "BadJump { pc: 0, target: 0 }"},
      {"jump backwards", assemble("Unit\nJump 0\nReturn"), "BadJump { pc: 1, target: 0 }"},
      {"jump into an instruction", assemble("Jump 6\nLoadSlot 0\nReturn"),
       "BadJump { pc: 0, target: 6 }"},
      {"jump past the end", assemble("Jump 7\nReturn"), "BadJump { pc: 0, target: 7 }"},
      {"jump to the end", assemble("Jump 6\nReturn"), "ok"},
      {"jump to the return", assemble("Jump @r\nr:\nReturn"), "ok"},
      {"instruction errors come before jump errors", assemble("Jump 0\nStr 9\nReturn"),
       "BadIndex { pc: 5, table: \"strings\", index: 9 }"},
      // Map at 5 with its region ending at 16.
      {"jump from before into a region", assemble(R"(
          Jump @inside      # 0
          Map @end          # 5
          Unit              # 10
        inside:
          Pop               # 11
          Jump @end         # 12... a jump inside the region to its end is fine
        end:
          Return)"),
       "BadJump { pc: 0, target: 11 }"},
      {"jump from before onto the region's start", assemble(R"(
          Jump @map
        map:
          Map @end
          Unit
        end:
          Return)"),
       "ok"},
      {"jump from inside past the region", assemble(R"(
          Map @end
          JumpIfFalse @after
        end:
          Unit
        after:
          Return)"),
       "BadJump { pc: 5, target: 11 }"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check(c.code), c.result) << c.name;
}

// The region rule on random forward jumps, against the rule read literally:
// every region in order, every jump in order.
TEST(CodeCheckTest, RegionRuleMatchesThePairwiseReading) {
  std::mt19937 rng(11);
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    const int count = 2 + static_cast<int>(rng() % 30);
    // Instruction i is a jump (kind 1..4) or Unit (0); targets are filled in later.
    std::vector<int> kinds(count);
    for (int& k : kinds)
      k = static_cast<int>(rng() % 5);
    std::vector<std::uint32_t> starts;
    std::uint32_t at = 0;
    for (int k : kinds) {
      starts.push_back(at);
      at += k == 0 ? 1 : 5;
    }
    starts.push_back(at);  // the Return
    const std::uint32_t length = at + 1;
    struct J {
      std::uint32_t pc, target;
      bool region;
    };
    std::vector<J> jumps;
    testing::Assembler a;
    const Opcode ops[] = {Opcode::Unit, Opcode::Jump, Opcode::JumpIfFalse, Opcode::Map,
                          Opcode::Filter};
    for (int i = 0; i < count; ++i) {
      if (kinds[i] == 0) {
        a.op(Opcode::Unit);
        continue;
      }
      // A later instruction start, the Return, or the slice's end.
      const std::size_t pick = i + 1 + rng() % (starts.size() - i);
      const std::uint32_t target = pick < starts.size() ? starts[pick] : length;
      jumps.push_back({starts[i], target, kinds[i] == 3});
      a.op(ops[kinds[i]], target);
    }
    a.op(Opcode::Return);
    std::string want = "ok";
    for (const J& r : jumps) {
      if (!r.region || want != "ok") continue;
      for (const J& j : jumps) {
        const std::uint64_t p = r.pc, t = r.target, q = j.pc, u = j.target;
        if ((q <= p && p < u && u < t) || (p < q && q < t && t < u)) {
          want = fmt::format("BadJump {{ pc: {}, target: {} }}", q, u);
          break;
        }
      }
    }
    refused += want != "ok";
    EXPECT_EQ(check(a.finish()), want) << round;
  }
  EXPECT_GT(refused, 50);
  EXPECT_LT(refused, 350);
}

TEST(AssemblerTest, CodeAndTextFormsAgreeAndRoundTrip) {
  Assembler a;
  testing::Label done = a.label();
  a.op(Opcode::LoadSlot, 2)
      .op(Opcode::JumpIfFalse, done)
      .number(-1.5)
      .op(Opcode::Send, 1, 3, 2)
      .op(Opcode::Call, 24)
      .op(Opcode::Map, done)
      .op(Opcode::Pop)
      .bind(done)
      .op(Opcode::Return);
  std::vector<std::uint8_t> code = a.finish();
  std::vector<std::uint8_t> from_text = assemble(R"(
      LoadSlot 2
      JumpIfFalse @done   # skip
      Number -1.5
      Send 1, 3, 2
      Call 24
      Map @done
      Pop
    done:
      Return
  )");
  EXPECT_EQ(code, from_text);
  EXPECT_EQ(check(code), "ok");
  std::string text = disassemble(code);
  EXPECT_EQ(text,
            "  LoadSlot 2\n  JumpIfFalse @L38\n  Number -1.5\n  Send 1 3 2\n  Call 24\n"
            "  Map @L38\n  Pop\nL38:\n  Return\n");
  EXPECT_EQ(assemble(text), code);
}

TEST(AssemblerTest, StringsAndMistakes) {
  auto ids = [](std::string_view s) -> std::uint32_t { return s == "hello world" ? 3 : 1; };
  EXPECT_EQ(assemble("Str \"hello world\"\nCommand \"x\" 2\nReturn", ids),
            (std::vector<std::uint8_t>{2, 3, 0, 0, 0, 35, 1, 0, 0, 0, 2, 0, 40}));
  struct Case {
    const char* text;
    const char* error;
  };
  Case cases[] = {
      {"Frobnicate", "line 1: unknown instruction Frobnicate"},
      {"Unit\nLoadSlot", "line 2: LoadSlot takes 1 operand(s), got 0"},
      {"LoadParam 65536", "line 1: operand 1 of LoadParam does not fit 2 byte(s)"},
      {"Jump @nowhere\nReturn", "label nowhere is never bound"},
      {"a:\na:\nReturn", "line 2: label a bound twice"},
      {"LoadSlot @a\na:", "line 1: LoadSlot takes no label"},
      {"Str \"x\"", "line 1: a quoted string without a string table"},
      {"Number x", "line 1: not a number: x"},
  };
  for (const Case& c : cases) {
    auto r = try_assemble(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_THROW(Assembler().op(Opcode::Send, 1), base::InternalFault);
  EXPECT_THROW(Assembler().op(Opcode::Bool, 256), base::InternalFault);
  Assembler unbound;
  unbound.op(Opcode::Jump, unbound.label());
  EXPECT_THROW(unbound.finish(), base::InternalFault);
}

}  // namespace
}  // namespace plan

namespace plan {
namespace {

TEST(CodeCheckTest, RandomBytesNeverCrash) {
  std::mt19937 rng(5);
  int accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::uint8_t> code(1 + rng() % 40);
    for (auto& b : code)
      b = static_cast<std::uint8_t>(rng() % 64);
    if (rng() % 2) code.back() = static_cast<std::uint8_t>(Opcode::Return);
    accepted += validate_code_slice(code, limits()).has_value();
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace plan
