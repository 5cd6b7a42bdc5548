#include "runner/vm/interpreter.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "runner/testing/vm_fixture.h"

namespace runner::testing {
namespace {

class Interpreter : public ::testing::Test, public VmFixture {};

TEST_F(Interpreter, ArithmeticTextsAndComparisons) {
  struct Case {
    const char* code;
    std::variant<double, bool, std::string> expect;
  } cases[] = {
      {"Number 2\nNumber 3\nAdd\nReturn", 5.0},
      {"Number 7\nNumber 2\nRem\nReturn", 1.0},
      {"Number -7\nNumber 2\nRem\nReturn", -1.0},
      {"Number 1\nNumber 0\nDiv\nReturn", HUGE_VAL},
      {"Number 4\nNeg\nReturn", -4.0},
      {"Str \"ab\"\nStr \"cd\"\nConcat\nReturn", std::string("abcd")},
      {"Str \"a\"\nStr \"b\"\nLt\nReturn", true},
      {"Bool 1\nNot\nReturn", false},
      {"Number 1\nSome\nNumber 1\nSome\nEq\nReturn", true},
      {"None\nNumber 1\nSome\nEq\nReturn", false},
      {"Number 1\nNumber 2\nList 2\nNumber 1\nNumber 2\nList 2\nEq\nReturn", true},
      {"Unit\nUnit\nNe\nReturn", false},
  };
  for (const Case& c : cases) {
    auto v = eval_text(c.code);
    ASSERT_TRUE(v) << c.code << ": " << vm_fault_text(v.error());
    if (auto* d = std::get_if<double>(&c.expect)) {
      EXPECT_EQ(v->as_number(), *d) << c.code;
    } else if (auto* b = std::get_if<bool>(&c.expect)) {
      EXPECT_EQ(v->as_bool(), *b) << c.code;
    } else {
      EXPECT_EQ(v->as_text(), std::get<std::string>(c.expect)) << c.code;
    }
  }
}

TEST_F(Interpreter, NanEqualityAndUtf16Ordering) {
  Assembler a;
  a.number_bits(0x7FF8000000000123ULL).number_bits(0x7FF8000000000123ULL).op(Opcode::Eq);
  a.op(Opcode::Return);
  EXPECT_FALSE(eval(add_code(a))->as_bool());
  Assembler b;
  b.number_bits(0x7FF8000000000123ULL).op(Opcode::Return);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(eval(add_code(b))->as_number()), 0x7FF8000000000123ULL);
  // U+10000 (a high surrogate first) sorts before U+FFFF in UTF-16.
  string("\xF0\x90\x80\x80");
  string("\xEF\xBF\xBF");
  auto v = eval_text("Str \"\xF0\x90\x80\x80\"\nStr \"\xEF\xBF\xBF\"\nLt\nReturn");
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->as_bool());
}

TEST_F(Interpreter, Faults) {
  struct Case {
    const char* code;
    VmFault expect;
  } cases[] = {
      {"Add\nReturn", fault(VmFaultKind::StackUnderflow, 0)},
      {"Number 1\nAdd\nReturn", fault(VmFaultKind::StackUnderflow, 9)},
      {"Number 1\nBool 1\nAdd\nReturn", fault(VmFaultKind::TypeMismatch, 11, op(Opcode::Add))},
      {"Number 1\nStr \"a\"\nEq\nReturn", fault(VmFaultKind::TypeMismatch, 14, op(Opcode::Eq))},
      {"None\nUnwrap\nReturn", fault(VmFaultKind::UnwrapNone, 1)},
      {"Number 1\nList 1\nField 0\nReturn",
       fault(VmFaultKind::TypeMismatch, 14, op(Opcode::Field))},
      {"LoadParam 2\nReturn", fault(VmFaultKind::BadParam, 0, 2)},
      {"LoadLocal 0\nReturn", fault(VmFaultKind::BadScope, 0, 0)},
      {"LoadItem 1\nReturn", fault(VmFaultKind::BadScope, 0, 1)},
      {"Unit", VmFault::no_result()},
      {"Jump 99\nReturn", fault(VmFaultKind::BadJump, 0, 99)},
      {"Call 6\nReturn", fault(VmFaultKind::Arity, 0, 2)},
      {"Str \"x\"\nCommand \"@forget\" 1\nReturn", fault(VmFaultKind::Malformed, 5)},
      {"PendingResource 0\nReturn", fault(VmFaultKind::Pending, 0)},
      {"LoadSlot 0\nReturn", fault(VmFaultKind::Malformed, 0)},
      {"CallFn 0 0\nReturn", fault(VmFaultKind::Malformed, 0)},
  };
  for (const Case& c : cases) {
    auto v = eval_text(c.code);
    ASSERT_FALSE(v) << c.code;
    EXPECT_EQ(v.error(), c.expect) << c.code << ": " << vm_fault_text(v.error());
  }
}

TEST_F(Interpreter, RecordSendAndFunctionSpansAreChecked) {
  // A type index past the table and a type that is no record.
  plan.types.push_back(TypeInfo{.kind = TypeKind::Number, .element = {}});
  plan.types.push_back(TypeInfo{.kind = TypeKind::Record, .field_count = 2, .element = {}});
  EXPECT_EQ(eval_text("Record 2\nReturn").error(), fault(VmFaultKind::Malformed, 0));
  EXPECT_EQ(eval_text("Record 0\nReturn").error(), fault(VmFaultKind::Malformed, 0));
  auto record = eval_text("Number 1\nStr \"x\"\nRecord 1\nReturn");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->elements()[1].as_text(), "x");
  // A mutation index past the table.
  EXPECT_EQ(eval_text("Send 0 \"m\" 0\nUnit\nReturn").error(), fault(VmFaultKind::Malformed, 0));
  // A function whose code lies outside the code region.
  plan.fns.push_back(FnInfo{CodeSpan{1'000'000, 4}, 0, true});
  EXPECT_EQ(eval_text("CallFn 0 0\nReturn").error(), fault(VmFaultKind::Malformed, 0));
}

TEST_F(Interpreter, EffectsAreRecordedNotApplied) {
  plan.slots.push_back(SlotInfo{{}, "count", false, 0});
  plan.slots.push_back(SlotInfo{{}, "token", true, 0});
  plan.mutations.push_back(MutationInfo{{}, 0, "save"});
  std::vector<Value> slots{Value::number(1), Value::inline_text("t")};
  env.slots = slots;
  auto v = eval_text(R"(
      LoadSlot 0
      Number 1
      Add
      StoreSlot 0
      Str "token"
      Command "@forget" 1
      Number 5
      Command "beep" 1
      Str "a"
      Send 0 "save" 1
      Refresh 3
      LoadSlot 0
      Return
  )",
                     {0, 1});
  ASSERT_TRUE(v) << vm_fault_text(v.error());
  EXPECT_EQ(v->as_number(), 1);  // the write is not applied during the run
  const Effects& e = shared.effects;
  ASSERT_EQ(e.slot_writes.size(), 2u);
  EXPECT_EQ(e.slot_writes[0].value.as_number(), 2);
  EXPECT_EQ(e.slot_writes[1].slot, 1u);
  EXPECT_TRUE(e.slot_writes[1].value.is_unit());
  EXPECT_EQ(e.forgets, std::vector<std::size_t>{1});
  ASSERT_EQ(e.commands.size(), 1u);
  EXPECT_EQ(e.commands[0].name, "beep");
  ASSERT_EQ(e.sends.size(), 1u);
  EXPECT_EQ(e.sends[0].args[0].as_text(), "a");
  EXPECT_EQ(e.refreshes, std::vector<std::uint32_t>{3});
  EXPECT_EQ(eval_text("Number 1\nStoreSlot 0\nUnit\nReturn").error(),
            fault(VmFaultKind::WriteNotDeclared, 9, 0));
  EXPECT_EQ(eval_text("Send 0 \"save\" 0\nUnit\nReturn").error(),
            fault(VmFaultKind::WriteNotDeclared, 0, 0));
}

TEST_F(Interpreter, ListLoops) {
  auto doubled = eval_text(R"(
      Number 1
      Number 2
      List 2
      Map @end
      LoadLocal 0
      Number 2
      Mul
    end:
      Return
  )");
  ASSERT_TRUE(doubled) << vm_fault_text(doubled.error());
  EXPECT_EQ(doubled->elements()[1].as_number(), 4);

  // Map over an empty list gives the same list without running the body.
  auto empty = eval_text("List 0\nMap @end\nAdd\nend:\nReturn");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->elements().empty());

  // A filter that keeps everything gives the source list itself.
  std::vector<Value> params{plan::list_value({Value::number(1), Value::number(2)})};
  env.params = params;
  auto kept = eval_text("LoadParam 0\nFilter @end\nBool 1\nend:\nReturn");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->list_block(), params[0].list_block());
  auto some = eval_text("LoadParam 0\nFilter @end\nLoadLocal 1\nNumber 0\nEq\nend:\nReturn");
  ASSERT_TRUE(some);
  ASSERT_EQ(some->elements().size(), 1u);
  EXPECT_EQ(some->elements()[0].as_number(), 1);

  auto non_bool = eval_text("LoadParam 0\nFilter @end\nNumber 1\nend:\nReturn");
  EXPECT_EQ(non_bool.error(), fault(VmFaultKind::TypeMismatch, 3, op(Opcode::Filter)));
  // The body leaves two values: Malformed at the loop's end.
  auto two = eval_text("LoadParam 0\nMap @end\nUnit\nUnit\nend:\nReturn");
  EXPECT_EQ(two.error(), fault(VmFaultKind::Malformed, 10));
  EXPECT_EQ(eval_text("LoadParam 0\nMap @end\nUnit\nReturn\nend:\nReturn").error(),
            fault(VmFaultKind::Malformed, 9));
  EXPECT_EQ(eval_text("LoadParam 0\nMap @end\nDropLocal\nUnit\nend:\nReturn").error(),
            fault(VmFaultKind::Malformed, 8));
}

// Loop bodies run from the decoded cache; instructions that need more than
// plain numbers leave that path mid-body and must behave as anywhere else.
TEST_F(Interpreter, CachedLoopBodiesMixScalarAndGeneralInstructions) {
  std::vector<Value> params{
      plan::list_value({Value::number(1), Value::number(2), Value::number(3)}),
      plan::list_value({Value::number(1), Value::inline_text("a")})};
  env.params = params;
  auto mixed = eval_text(R"(
      LoadParam 0
      Map @end
      LoadLocal 1
      Number 1
      Ge
      Not
      JumpIfFalse @big
      LoadLocal 0
      Neg
      Jump @end
    big:
      LoadLocal 0
      Number 10
      Mul
      Unit
      Pop
    end:
      Return
  )");
  ASSERT_TRUE(mixed) << vm_fault_text(mixed.error());
  EXPECT_EQ(plan::value_debug_string(*mixed), "List([Number(-1.0), Number(20.0), Number(30.0)])");
  // The second pass meets a text: the fault of the general path, at Add.
  auto text = eval_text("LoadParam 1\nMap @end\nLoadLocal 0\nNumber 1\nAdd\nend:\nReturn");
  EXPECT_EQ(text.error(), fault(VmFaultKind::TypeMismatch, 20, op(Opcode::Add)));
  auto local = eval_text("LoadParam 0\nMap @end\nLoadLocal 2\nend:\nReturn");
  EXPECT_EQ(local.error(), fault(VmFaultKind::BadScope, 8, 2));
}

// Arithmetic and comparison of two numbers take three paths: the general
// step, a loop body run from the decoded cache, and a number applied to the
// top in place when a binary instruction follows it (a constant or a local).
// All give the value the definitions give, bit for bit, operand order
// included.
TEST_F(Interpreter, NumberPathsAgreeWithTheDefinitions) {
  struct Binary {
    const char* name;
    double (*number)(double, double);
    bool (*truth)(double, double);
  };
  const Binary ops[] = {
      {"Add", [](double x, double y) { return x + y; }, nullptr},
      {"Sub", [](double x, double y) { return x - y; }, nullptr},
      {"Mul", [](double x, double y) { return x * y; }, nullptr},
      {"Div", [](double x, double y) { return x / y; }, nullptr},
      {"Rem", [](double x, double y) { return std::fmod(x, y); }, nullptr},
      {"Eq", nullptr, [](double x, double y) { return x == y; }},
      {"Ne", nullptr, [](double x, double y) { return x != y; }},
      {"Lt", nullptr, [](double x, double y) { return x < y; }},
      {"Le", nullptr, [](double x, double y) { return x <= y; }},
      {"Gt", nullptr, [](double x, double y) { return x > y; }},
      {"Ge", nullptr, [](double x, double y) { return x >= y; }},
  };
  const double xs[] = {7,        -7,         2.5,         -0.0, 0,  1e300, NAN,
                       INFINITY, 2147483647, -2147483647, 3e9,  -4, 1};
  const double ys[] = {3, -3, 0, -0.0, 0.5, NAN, -INFINITY, 2147483647, 1e-300, 4294967296, 2};
  auto same = [](const Value& v, const Value& want) {
    if (want.is_bool()) return v.is_bool() && v.as_bool() == want.as_bool();
    if (!v.is_number()) return false;
    const double a = v.as_number(), b = want.as_number();
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  int checked = 0;
  for (const Binary& b : ops) {
    // The constant form, the local form (after one general instruction) and
    // the straight-line form.
    const CodeSpan constant_forms[] = {
        add_text(fmt::format("LoadParam 0\nMap @end\nLoadLocal 0\nLoadParam 1\nBindLocal\n"
                             "LoadLocal 2\n{}\nDropLocal\nend:\nReturn",
                             b.name)),
        add_text(fmt::format("LoadParam 2\nLoadParam 1\n{}\nReturn", b.name)),
    };
    for (double x : xs) {
      for (double y : ys) {
        const Value want = b.number ? Value::number(b.number(x, y)) : Value::boolean(b.truth(x, y));
        const std::string what = fmt::format("{} {} {}", x, b.name, y);
        // Two passes: the second runs from the decoded cache.
        std::vector<Value> params{plan::list_value({Value::number(x), Value::number(x)}),
                                  Value::number(y), Value::number(x)};
        env.params = params;
        std::vector<CodeSpan> spans(std::begin(constant_forms), std::end(constant_forms));
        if (std::isfinite(y)) {
          spans.push_back(add_text(fmt::format(
              "LoadParam 0\nMap @end\nLoadLocal 0\nNumber {}\n{}\nend:\nReturn", y, b.name)));
        }
        for (std::size_t f = 0; f < spans.size(); ++f) {
          auto v = eval(spans[f]);
          ASSERT_TRUE(v) << what << " form " << f << ": " << vm_fault_text(v.error());
          if (v->is_list()) {
            ASSERT_EQ(v->elements().size(), 2u) << what;
            for (const Value& e : v->elements())
              EXPECT_TRUE(same(e, want))
                  << what << " form " << f << " gives " << plan::value_debug_string(e);
          } else {
            EXPECT_TRUE(same(*v, want))
                << what << " form " << f << " gives " << plan::value_debug_string(*v);
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 3000);
}

TEST(NumberRemainder, IsFmodBitForBit) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<std::int64_t> ints(-5'000'000'000, 5'000'000'000);
  std::uniform_real_distribution<double> reals(-1e6, 1e6);
  auto check = [](double x, double y) {
    const double got = number_remainder(x, y), want = std::fmod(x, y);
    if (std::isnan(want)) return std::isnan(got);
    return std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want);
  };
  for (int i = 0; i < 200'000; ++i) {
    const auto x = static_cast<double>(ints(rng) >> (i % 40));
    const auto y = static_cast<double>(ints(rng) >> (i % 34));
    ASSERT_TRUE(check(x, y)) << x << " % " << y;
    ASSERT_TRUE(check(-x, y)) << -x << " % " << y;
    const double r = reals(rng);
    ASSERT_TRUE(check(r, y)) << r << " % " << y;
    ASSERT_TRUE(check(x, r)) << x << " % " << r;
  }
  for (double x : {0.0, -0.0, 2147483647.0, -2147483647.0, 2147483648.0, -2147483648.0}) {
    for (double y : {1.0, -1.0, 0.0, -0.0, 2147483647.0, -2147483648.0, 3.0})
      EXPECT_TRUE(check(x, y)) << x << " % " << y;
  }
}

// The opcode table's stack effects are what the interpreter does: one case
// per opcode, the instruction under test last, its stack and locals counted
// around one step. The analyses that follow code without running it rely on
// these effects.
TEST_F(Interpreter, EveryOpcodeMovesTheStackAsTheTableSays) {
  plan.slots.push_back(SlotInfo{{}, "count", false, 0});
  plan.mutations.push_back(MutationInfo{{}, 0, "save"});
  plan.resources.push_back(ResourceInfo{{}, "feed"});
  plan.types.push_back(TypeInfo{.kind = TypeKind::Record, .field_count = 2, .element = {}});
  const std::uint32_t fn = add_fn("Number 1\nReturn", 0);
  std::vector<Value> slots{Value::number(1)};
  env.slots = slots;
  std::vector<Value> derives{Value::number(2)};
  env.derive_values = derives;
  std::vector<Value> params{Value::number(3)};
  env.params = params;
  ScopeEntry scope;
  scope.row_index = 0;
  scope.item = plan::record_value({Value::number(1)});
  scope.bound = Value::number(1);
  env.scopes = {scope};
  ResourceColumns cols;
  auto held = std::make_shared<HeldValue>();
  held->value = Value::number(7);
  cols.value = {held};
  cols.pending = {0};
  cols.current = {1};
  cols.failed = {0};
  cols.failure = {std::nullopt};
  cols.mark = {0};
  env.resources = &cols;

  // The set-up, then the instruction under test.
  const std::pair<const char*, std::string> cases[] = {
      {"", "Number 1"},
      {"", "Bool 1"},
      {"", "Str \"a\""},
      {"", "None"},
      {"", "Unit"},
      {"Number 1", "Some"},
      {"", "LoadSlot 0"},
      {"", "LoadDerive 0"},
      {"", "LoadResource 0"},
      {"", "LoadParam 0"},
      {"", "LoadItem 0"},
      {"", "LoadBound 0"},
      {"LoadItem 0", "Field 0"},
      {"Number 1\nNumber 2", "Record 0"},
      {"Number 1\nNumber 2\nNumber 3", "List 3"},
      {"Number 1\nNumber 2", "Add"},
      {"Number 1\nNumber 2", "Sub"},
      {"Number 1\nNumber 2", "Mul"},
      {"Number 1\nNumber 2", "Div"},
      {"Number 1\nNumber 2", "Rem"},
      {"Number 1", "Neg"},
      {"Number 1\nNumber 2", "Eq"},
      {"Number 1\nNumber 2", "Ne"},
      {"Number 1\nNumber 2", "Lt"},
      {"Number 1\nNumber 2", "Le"},
      {"Number 1\nNumber 2", "Gt"},
      {"Number 1\nNumber 2", "Ge"},
      {"Bool 1", "Not"},
      {"Str \"a\"\nStr \"b\"", "Concat"},
      {"", "Jump @end"},
      {"Bool 0", "JumpIfFalse @end"},
      {"None", "JumpIfNone @end"},
      {"Number 1\nSome", "Unwrap"},
      {"Number 1\nNumber 2", "Call 6"},
      {"Number 1", "StoreSlot 0"},
      {"Number 1\nNumber 2", "Command \"beep\" 2"},
      {"Number 1", "Pop"},
      {"Number 1", "BindLocal"},
      {"Number 1\nBindLocal", "LoadLocal 0"},
      {"Number 1\nBindLocal", "DropLocal"},
      {"Number 1", "Return"},
      {"Number 1\nNumber 2", "Send 0 \"save\" 2"},
      {"", "Refresh 0"},
      {"", "PendingResource 0"},
      {"", "PendingMutation 0"},
      {"", "FailedResource 0"},
      {"Str \"k\"\nNumber 1\nStr \"j\"\nBool 1", "NativeProps 2"},
      {"", "LoadIndex 0"},
      {"List 0", "Map @end\nUnit"},
      {"List 0", "Filter @end\nBool 1"},
      {"", "FailureResource 0"},
      {"", "FailedMutation 0"},
      {"", "FailureMutation 0"},
      {"", "CurrentResource 0"},
      {"", fmt::format("CallFn {} 0", fn)},
  };
  std::array<bool, plan::kOpcodeCount> covered{};
  const std::uint32_t writes[] = {0};
  for (const auto& [setup, under_test] : cases) {
    const std::string before = std::string(setup) + (*setup ? "\n" : "");
    const CodeSpan setup_span = add_text(before + "Return");
    const CodeSpan span = add_text(before + under_test + "\nend:\nUnit\nReturn");
    const std::uint64_t at = setup_span.length - 1;  // the instruction under test
    EvalShared run;
    VmContext ctx = VmContext::top_level(env, span, run);
    ctx.declared_writes = writes;
    Machine m;
    while (m.pc < at) {
      ASSERT_FALSE(step(ctx, m)) << under_test << ": the set-up stops";
    }
    ASSERT_EQ(m.pc, at) << under_test;
    CodeCursor cursor{ctx.code, at};
    auto ins = decode_instruction(cursor);
    ASSERT_TRUE(ins) << under_test;
    covered[static_cast<std::size_t>(ins->op)] = true;
    const plan::OpcodeInfo& info = plan::opcode_info(ins->op);
    const std::size_t stack = m.stack.size(), locals = m.locals.size();
    StepOutcome out = step(ctx, m);
    if (info.op_class == plan::OpClass::Return) {
      ASSERT_TRUE(out && *out) << under_test;
    } else {
      ASSERT_FALSE(out) << under_test << ": "
                        << (out && !*out ? vm_fault_text((*out).error()) : "");
    }
    const std::int64_t moved =
        static_cast<std::int64_t>(m.stack.size()) - static_cast<std::int64_t>(stack);
    const std::int64_t want =
        std::int64_t{info.effect.pushes} - static_cast<std::int64_t>(values_popped(plan, *ins));
    EXPECT_EQ(moved, want) << under_test;
    EXPECT_EQ(static_cast<std::int64_t>(m.locals.size()) - static_cast<std::int64_t>(locals),
              info.effect.locals)
        << under_test;
  }
  for (std::size_t op = 0; op < plan::kOpcodeCount; ++op)
    EXPECT_TRUE(covered[op]) << plan::opcode_info(static_cast<plan::Opcode>(op)).name;
}

TEST_F(Interpreter, IterationLimitIsSharedByTheEvaluation) {
  // 65,536 passes succeed; one more fails, also when split over a call or
  // shared with list built-ins.
  const char* loop = R"(
      LoadParam 0
      Map @end
      LoadLocal 1
    end:
      Return
  )";
  std::vector<Value> n65536;
  for (int i = 0; i < 65536; ++i)
    n65536.push_back(Value::number(i));
  std::vector<Value> params{plan::list_value(n65536), plan::list_value({Value::unit()})};
  env.params = params;
  EXPECT_TRUE(eval_text(loop));
  auto over = eval_text(R"(
      LoadParam 0
      Map @a
      LoadLocal 1
    a:
      Pop
      LoadParam 1
      Map @b
      Unit
    b:
      Return
  )");
  EXPECT_EQ(over.error(), fault(VmFaultKind::IterationLimit, 15));
  std::uint32_t fn = add_fn("LoadParam 1\nMap @e\nUnit\ne:\nReturn", 0);
  auto via_call =
      eval_text(fmt::format("LoadParam 0\nMap @a\nLoadLocal 1\na:\nPop\nCallFn {} 0\nReturn", fn));
  EXPECT_EQ(via_call.error(), fault(VmFaultKind::IterationLimit, 3));
  auto with_range = eval_text("LoadParam 0\nMap @a\nUnit\na:\nPop\nNumber 1\nCall 56\nReturn");
  EXPECT_EQ(with_range.error(), fault(VmFaultKind::IterationLimit, 19));
}

TEST_F(Interpreter, FunctionOrderAndDepth) {
  for (int i = 0; i < 8; ++i)
    add_fn("Number 1\nReturn", 0);
  plan.fns[5] = FnInfo{add_text("CallFn 7 0\nReturn"), 0, true};
  plan.fns[7] = FnInfo{add_text("CallFn 5 0\nReturn"), 0, true};
  EXPECT_EQ(eval_text("CallFn 5 0\nReturn").error(), fault(VmFaultKind::Malformed, 0));
  plan.fns[5] = FnInfo{add_text("Number 5\nReturn"), 0, true};
  EXPECT_EQ(eval_text("CallFn 7 0\nReturn")->as_number(), 5);

  // A chain of calls: fn 0 returns, fn i calls fn i-1 with its argument.
  plan.fns.clear();
  add_fn("LoadLocal 0\nReturn", 1);
  for (int i = 1; i < 40; ++i)
    add_fn(fmt::format("CallFn {} 0\nReturn", i - 1), 1);
  std::vector<Value> one{Value::number(1)};
  env.params = one;
  // From the top level: fn 32 makes depths 1..33 (the deepest call runs at
  // depth 33); fn 33 would need depth 34.
  EXPECT_TRUE(eval_text("LoadParam 0\nBindLocal\nCallFn 32 0\nReturn"));
  EXPECT_EQ(eval_text("LoadParam 0\nBindLocal\nCallFn 33 0\nReturn").error(),
            fault(VmFaultKind::Malformed, 0));
  // Arguments past the locals.
  EXPECT_EQ(eval_text("CallFn 0 0\nReturn").error(), fault(VmFaultKind::Malformed, 0));
}

TEST_F(Interpreter, ValueLimits) {
  // A value nested 64 deep is fine; Some around it is too deep.
  Value v = Value::number(1);
  for (int i = 0; i < 64; ++i)
    v = plan::list_value({v});
  std::vector<Value> params{v};
  env.params = params;
  EXPECT_TRUE(eval_text("LoadParam 0\nReturn"));
  EXPECT_EQ(eval_text("LoadParam 0\nSome\nReturn").error(), fault(VmFaultKind::ValueTooDeep, 3));
  EXPECT_EQ(eval_text("LoadParam 0\nList 1\nReturn").error(), fault(VmFaultKind::ValueTooDeep, 3));
}

TEST_F(Interpreter, ResourcesAndFailures) {
  plan.resources.push_back(ResourceInfo{{}, "feed"});
  plan.resources.push_back(ResourceInfo{{}, "user"});
  ResourceColumns cols;
  auto held = std::make_shared<HeldValue>();
  held->value = Value::number(7);
  cols.value = {held, nullptr};
  cols.pending = {1, 0};
  cols.current = {0, 0};
  cols.failed = {1, 0};
  cols.failure = {std::nullopt, std::nullopt};
  cols.mark = {1, 0};
  env.resources = &cols;
  VmContext ctx = VmContext::top_level(env, add_text("LoadResource 0\nReturn"), shared);
  Machine m;
  auto v = run_to_value(ctx, m);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->as_number(), 7);
  EXPECT_TRUE(ctx.read_marked);
  EXPECT_TRUE(eval_text("PendingResource 0\nReturn")->as_bool());
  EXPECT_EQ(eval_text("PendingResource 1\nReturn").error(), fault(VmFaultKind::Pending, 0));
  EXPECT_EQ(eval_text("LoadResource 1\nReturn").error(), fault(VmFaultKind::Pending, 0));
  EXPECT_EQ(eval_text("LoadResource 9\nReturn").error(), fault(VmFaultKind::Malformed, 0));
  EXPECT_EQ(eval_text("CurrentResource 9\nReturn").error(), fault(VmFaultKind::Pending, 0));
  auto failure = eval_text("FailureResource 0\nReturn");
  ASSERT_TRUE(failure);
  auto fields = failure->option_value()->elements();
  EXPECT_EQ(fields[0].as_text(), "error");
  EXPECT_EQ(fields[1].as_text(), "it failed");
  EXPECT_EQ(fields[2].as_text(), "");
  cols.failure[0] = FailureRecord{FailureKind::Timeout, "slow", std::nullopt};
  Value timeout = *eval_text("FailureResource 0\nReturn");
  fields = timeout.option_value()->elements();
  EXPECT_EQ(fields[0].as_text(), "timeout");
  EXPECT_EQ(fields[2].as_text(), "overrun");
  cols.failure[0] = FailureRecord{FailureKind::Timeout, "slow", "gateway"};
  Value gateway = *eval_text("FailureResource 0\nReturn");
  fields = gateway.option_value()->elements();
  EXPECT_EQ(fields[0].as_text(), "gateway");
  EXPECT_EQ(fields[2].as_text(), "gateway");
  // Mutations out of range read as no state.
  EXPECT_FALSE(eval_text("PendingMutation 4\nReturn")->as_bool());
  EXPECT_TRUE(eval_text("FailureMutation 4\nReturn")->is_none());
}

TEST_F(Interpreter, ScopesAndArmSlots) {
  plan.arm_regions = {3};
  plan.slots.push_back(SlotInfo{{true, 0}, "open", false, 0});
  auto store = std::make_shared<ArmStore>();
  store->slots[0] = Value::boolean(true);
  env.scopes.push_back(ScopeEntry{5, 3, Value::inline_text("item"), std::nullopt, store});
  env.scopes.push_back(ScopeEntry{std::nullopt, 8, std::nullopt, Value::number(2), nullptr});
  EXPECT_TRUE(eval_text("LoadSlot 0\nReturn")->as_bool());
  EXPECT_EQ(eval_text("LoadItem 1\nReturn")->as_text(), "item");
  EXPECT_EQ(eval_text("LoadIndex 1\nReturn")->as_number(), 5);
  EXPECT_EQ(eval_text("LoadBound 0\nReturn")->as_number(), 2);
  EXPECT_EQ(eval_text("LoadItem 0\nReturn").error(), fault(VmFaultKind::BadScope, 0, 0));
  EXPECT_EQ(eval_text("LoadIndex 0\nReturn").error(), fault(VmFaultKind::BadScope, 0, 0));
  auto write = eval_text("Bool 0\nStoreSlot 0\nUnit\nReturn", {0});
  ASSERT_TRUE(write);
  ASSERT_EQ(shared.effects.arm_slot_writes.size(), 1u);
  EXPECT_EQ(shared.effects.arm_slot_writes[0].store, store);
  env.scopes.clear();
  EXPECT_EQ(eval_text("LoadSlot 0\nReturn").error(), fault(VmFaultKind::BadScope, 0, 0));
}

TEST_F(Interpreter, RestrictedRunsRefuseImpureInstructions) {
  plan.slots.push_back(SlotInfo{{}, "count", false, 0});
  std::vector<Value> slots{Value::number(1)};
  env.slots = slots;
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {
      {"LoadSlot 0\nReturn", "count"},
      {"LoadItem 0\nReturn", "component prop"},
      {"Command \"beep\" 0\nUnit\nReturn", "beep()"},
      {"Call 0\nReturn", "performanceNow()"},
      {"Number 1\nNumber 2\nNumber 3\nNumber 4\nCall 28\nReturn", "formatDate()"},
  };
  for (const Case& c : cases) {
    VmContext ctx = VmContext::top_level(env, add_text(c.code), shared);
    ctx.restricted = true;
    Machine m;
    auto v = run_to_value(ctx, m);
    ASSERT_FALSE(v) << c.code;
    EXPECT_EQ(v.error().kind, VmFaultKind::Malformed);
    EXPECT_EQ(ctx.refused_name, c.name);
  }
  VmContext ctx = VmContext::top_level(env, add_text("Number 2\nCall 69\nReturn"), shared);
  ctx.restricted = true;
  Machine m;
  EXPECT_TRUE(run_to_value(ctx, m));
}

}  // namespace
}  // namespace runner::testing
