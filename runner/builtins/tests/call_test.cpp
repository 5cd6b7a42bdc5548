// Built-in calls through the interpreter: dispatch, hooks, refusals and the
// list, text and number built-ins with their literal vectors.
#include "runner/builtins/call.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "plan/builtins.h"
#include "runner/builtins/numbers.h"
#include "runner/testing/vm_fixture.h"

namespace runner::testing {
namespace {

class Builtins : public ::testing::Test, public VmFixture {
 protected:
  // The result's debug text, or the fault's.
  std::string run(std::string_view code) {
    auto v = eval_text(code);
    return v ? plan::value_debug_string(*v) : vm_fault_text(v.error());
  }
};

TEST(BuiltinIds, MatchThePlanTable) {
  struct Case {
    Builtin id;
    const char* name;
  } cases[] = {
      {Builtin::PerformanceNow, "performanceNow"},
      {Builtin::Join, "join"},
      {Builtin::At, "at"},
      {Builtin::ParseNumber, "parseNumber"},
      {Builtin::SortBy, "sortBy"},
      {Builtin::FormatShortcut, "formatShortcut"},
      {Builtin::FoldAccents, "foldAccents"},
      {Builtin::Exp, "exp"},
      {Builtin::CssValue, "cssValue"},
      {Builtin::CalendarDiff, "calendarDiff"},
      {Builtin::T, "t"},
      {Builtin::EncodeRouteSegment, "encodeRouteSegment"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plan::builtin_name(static_cast<std::uint8_t>(c.id)), c.name);
}

TEST_F(Builtins, DispatchAndArity) {
  EXPECT_EQ(run("Number 0\nCall 70\nReturn"), "Number(1.0)");
  Assembler bad;
  bad.number(1).raw({0x21, 71}).op(Opcode::Return);
  EXPECT_EQ(vm_fault_text(eval(add_code(bad)).error()), "Malformed { pc: 9 }");
  EXPECT_EQ(run("Number 1\nNumber 2\nNumber 3\nCall 28\nReturn"), "Arity { pc: 27, expected: 4 }");
  EXPECT_EQ(run("List 0\nList 0\nCall 25\nReturn"), "TypeMismatch { pc: 10, op: Call }");
  EXPECT_EQ(run("List 0\nList 0\nCall 26\nReturn"), "TypeMismatch { pc: 10, op: Call }");
  EXPECT_EQ(run("Str \"/a\"\nUnit\nCall 9\nReturn"), "TypeMismatch { pc: 6, op: Call }");
  EXPECT_EQ(run("Str \"a\"\nList 0\nCall 38\nReturn"), "TypeMismatch { pc: 10, op: Call }");
  EXPECT_EQ(run("Str \"abc\"\nStr \"b\"\nCall 21\nReturn"), "Bool(true)");
  EXPECT_EQ(run("Number 2\nCall 4\nReturn"), "Str(\"2\")");
}

TEST_F(Builtins, HooksReceiveTheirArguments) {
  struct Router : RouterHook {
    std::optional<Value> call(std::uint8_t id, HookArgs args) override {
      calls.push_back(id);
      if (id == 15) return std::nullopt;  // declines
      return Value::number(static_cast<double>(args.size()));
    }
    void warn(std::string_view kind, std::string_view message) override {
      warnings.push_back(fmt::format("{}: {}", kind, message));
    }
    std::vector<std::uint8_t> calls;
    std::vector<std::string> warnings;
  } router;
  hooks.router = &router;
  std::vector<std::size_t> format_sizes;
  hooks.format = [&](std::uint8_t id, HookArgs args) -> std::optional<Value> {
    format_sizes.push_back(args.size());
    if (id == 62) return args[1];
    return std::nullopt;
  };
  hooks.platform_code = 3;
  EXPECT_EQ(run("Str \"/a\"\nUnit\nCall 9\nReturn"), "Number(2.0)");
  EXPECT_EQ(run("Unit\nCall 15\nReturn"), "TypeMismatch { pc: 1, op: Call }");
  EXPECT_EQ(run("Str \"cmd+k\"\nCall 62\nReturn"), "Number(3.0)");
  EXPECT_EQ(format_sizes, std::vector<std::size_t>{2});
  // A refused route segment warns the router and fails with the path fault.
  EXPECT_EQ(run("Str \"..\"\nCall 20\nReturn"), "PathParameter { pc: 5 }");
  EXPECT_EQ(router.warnings,
            std::vector<std::string>{"path: a path parameter cannot be empty, `.` or `..`"});
  hooks.clock_now = 12.5;
  EXPECT_EQ(run("Call 0\nReturn"), "Number(12.5)");
}

TEST_F(Builtins, TextBuiltins) {
  struct Case {
    const char* code;
    const char* out;
  } cases[] = {
      {"Str \"abc\"\nStr \"\"\nStr \"r\"\nCall 36\nReturn", "Str(\"rarbrcr\")"},
      {"Str \" \xC3\xA9\"\nCall 19\nReturn", "Str(\"%20%C3%A9\")"},
      {"Str \"a/b\"\nCall 20\nReturn", "Str(\"a%2Fb\")"},
      {"Str \"a<b\"\nCall 64\nReturn", "Str(\"a&lt;b\")"},
      {"Str \"\xC3\x9F\"\nCall 55\nReturn", "Str(\"SS\")"},
      {"Str \"abc\"\nNumber -2\nNumber 3\nCall 35\nReturn", "Str(\"bc\")"},
      {"Str \"\xC3\xA9\"\nCall 2\nReturn", "Number(1.0)"},
      {"Str \"ab\"\nCall 33\nReturn", "Arity { pc: 5, expected: 2 }"},
      {"Str \"x\"\nCall 68\nReturn", "TypeMismatch { pc: 5, op: Call }"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.code), c.out) << c.code;
  hooks.fold_accents = [](std::string_view text, std::size_t) -> FoldResult {
    if (text == "x") return FoldUnchanged{};
    return std::string("e");
  };
  EXPECT_EQ(run("Str \"x\"\nCall 68\nReturn"), "Str(\"x\")");
  EXPECT_EQ(run("Str \"\xC3\xA9\"\nCall 68\nReturn"), "Str(\"e\")");
}

TEST_F(Builtins, ListBuiltins) {
  struct Case {
    const char* code;
    const char* out;
  } cases[] = {
      {"Number 1\nNumber 2\nList 2\nNumber 9\nCall 39\nReturn", "Number(-1.0)"},
      {"Number 1\nNumber 2\nNumber 3\nNumber 4\nList 4\nNumber -2\nNumber 100\nCall 35\nReturn",
       "List([Number(3.0), Number(4.0)])"},
      {"Number 1\nNumber 2\nNumber 3\nList 3\nNumber 2\nNumber 1\nCall 35\nReturn", "List([])"},
      {"List 0\nCall 53\nReturn", "Number(0.0)"},
      {"Number 1\nStr \"a\"\nList 2\nCall 53\nReturn", "TypeMismatch { pc: 19, op: Call }"},
      {"Number 1\nBool 1\nStr \"x\"\nList 3\nStr \"-\"\nCall 27\nReturn", "Str(\"1-true-x\")"},
      {"List 0\nStr \"-\"\nCall 27\nReturn", "Str(\"\")"},
      {"List 0\nList 1\nStr \"-\"\nCall 27\nReturn", "TypeMismatch { pc: 15, op: Call }"},
      {"Str \"a,b,\"\nStr \",\"\nCall 40\nReturn", "List([Str(\"a\"), Str(\"b\"), Str(\"\")])"},
      {"Str \"\"\nStr \",\"\nCall 40\nReturn", "List([Str(\"\")])"},
      {"Str \"\"\nStr \"\"\nCall 40\nReturn", "List([])"},
      {"Str \"ab\"\nStr \"\"\nCall 40\nReturn", "List([Str(\"a\"), Str(\"b\")])"},
      {"Str \"\xF0\x9F\x98\x80\"\nStr \"\"\nCall 40\nReturn",
       "List([Str(\"\xEF\xBF\xBD\"), Str(\"\xEF\xBF\xBD\")])"},
      {"Number 2.5\nCall 56\nReturn", "RangeCount { pc: 9, non_finite: false }"},
      {"Number -1\nCall 56\nReturn", "RangeCount { pc: 9, non_finite: false }"},
      {"Number 2\nCall 56\nReturn", "List([Number(0.0), Number(1.0)])"},
      {"Number 65536\nCall 56\nCall 2\nReturn", "Number(65536.0)"},
      {"Number 65537\nCall 56\nReturn", "IterationLimit { pc: 9 }"},
      {"Str \"a\"\nStr \"b\"\nStr \"c\"\nList 3\nNumber 2\nNumber 1\nNumber 2\nList 3\nBool 0\n"
       "Call 54\nReturn",
       "List([Str(\"b\"), Str(\"a\"), Str(\"c\")])"},
      {"Str \"a\"\nStr \"b\"\nStr \"c\"\nList 3\nNumber 2\nNumber 1\nNumber 2\nList 3\nBool 1\n"
       "Call 54\nReturn",
       "List([Str(\"a\"), Str(\"c\"), Str(\"b\")])"},
      {"Str \"a\"\nList 1\nNumber 1\nNumber 2\nList 2\nBool 0\nCall 54\nReturn",
       "TypeMismatch { pc: 35, op: Call }"},
      {"Str \"a\"\nStr \"b\"\nList 2\nNumber 1\nStr \"x\"\nList 2\nBool 0\nCall 54\nReturn",
       "TypeMismatch { pc: 36, op: Call }"},
      {"Number 1\nList 1\nNumber 2\nNumber 3\nList 1\nList 2\nList 2\nCall 57\nReturn",
       "List([Number(1.0), Number(2.0), List([Number(3.0)])])"},
      {"Number 1\nList 1\nCall 57\nReturn", "TypeMismatch { pc: 14, op: Call }"},
      {"Str \"p\"\nStr \"q\"\nList 2\nNumber -1\nCall 32\nReturn", "Option(Some(Str(\"q\")))"},
      {"Number 1\nList 1\nNumber 1\nCall 32\nReturn", "Option(None)"},
      {"List 0\nNumber 0\nCall 32\nReturn", "Option(None)"},
      {"Number 1\nList 1\nNumber -0.5\nCall 32\nReturn", "Option(Some(Number(1.0)))"},
      {"Number 1\nList 1\nList 1\nNumber 1\nList 1\nCall 21\nReturn", "Bool(false)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.code), c.out) << c.code;
}

TEST_F(Builtins, IncludesAndIndexOfChargeWhatTheyExamine) {
  std::vector<Value> params{
      plan::list_value({Value::number(1), Value::number(2), Value::number(3)}),
      plan::list_value({Value::number(NAN)})};
  env.params = params;
  struct Case {
    const char* code;
    const char* out;
    std::uint32_t steps;
  } cases[] = {
      {"LoadParam 0\nNumber 3\nCall 39\nReturn", "Number(2.0)", 3},
      {"LoadParam 0\nNumber 9\nCall 39\nReturn", "Number(-1.0)", 3},
      {"LoadParam 0\nNumber 1\nCall 39\nReturn", "Number(0.0)", 1},
      {"LoadParam 1\nLoadParam 1\nNumber 0\nCall 32\nUnwrap\nCall 21\nReturn", "Bool(true)", 1},
      {"LoadParam 1\nLoadParam 1\nNumber 0\nCall 32\nUnwrap\nCall 39\nReturn", "Number(-1.0)", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.code), c.out) << c.code;
    EXPECT_EQ(shared.counters.steps, c.steps) << c.code;
  }
}

TEST_F(Builtins, NumberBuiltins) {
  struct Case {
    const char* code;
    const char* out;
  } cases[] = {
      {"Number 2.5\nCall 46\nReturn", "Number(3.0)"},
      {"Number -2.5\nCall 46\nReturn", "Number(-2.0)"},
      {"Number 1e21\nCall 4\nReturn", "Str(\"1e+21\")"},
      {"Number 0.000001\nCall 4\nReturn", "Str(\"0.000001\")"},
      {"Number -0\nCall 4\nReturn", "Str(\"0\")"},
      {"Bool 1\nCall 4\nReturn", "Str(\"true\")"},
      {"Unit\nCall 4\nReturn", "TypeMismatch { pc: 1, op: Call }"},
      {"Str \" 42 \"\nCall 44\nReturn", "Option(Some(Number(42.0)))"},
      {"Str \"1e400\"\nCall 44\nReturn", "Option(None)"},
      {"Str \"1e-400\"\nCall 44\nReturn", "Option(None)"},
      {"Str \"0e5\"\nCall 44\nReturn", "Option(Some(Number(0.0)))"},
      {"Str \".5\"\nCall 44\nReturn", "Option(Some(Number(0.5)))"},
      {"Str \"5.\"\nCall 44\nReturn", "Option(Some(Number(5.0)))"},
      {"Str \"-0\"\nCall 44\nReturn", "Option(Some(Number(-0.0)))"},
      {"Str \"1e\"\nCall 44\nReturn", "Option(None)"},
      {"Str \"+\"\nCall 44\nReturn", "Option(None)"},
      {"Str \"Infinity\"\nCall 44\nReturn", "Option(None)"},
      {"Str \"0x10\"\nCall 44\nReturn", "Option(None)"},
      {"Str \"2024-01-31\"\nStr \"2024-03-01\"\nStr \"months\"\nCall 47\nReturn",
       "Option(Some(Number(1.0)))"},
      {"Str \"2024-01-31\"\nStr \"2024-03-01\"\nStr \"days\"\nCall 47\nReturn",
       "TypeMismatch { pc: 15, op: Call }"},
      {"Number 46800000\nNumber 0\nStr \"short\"\nStr \"\"\nCall 1\nReturn", "Str(\"1:00 PM\")"},
      {"Number 0\nNumber 0\nStr \"iso\"\nStr \"de\"\nCall 1\nReturn", "Str(\"00:00:00\")"},
      {"Number 0\nNumber 0\nStr \"short\"\nStr \"de\"\nCall 1\nReturn",
       "TypeMismatch { pc: 28, op: Call }"},
      {"Number 0\nNumber 0\nStr \"long\"\nStr \"\"\nCall 1\nReturn",
       "TypeMismatch { pc: 28, op: Call }"},
      {"Number 1\nNumber 0\nCall 67\nReturn", "Number(1.5707963267948966)"},
      {"Number 0\nNumber -0\nCall 7\nReturn", "Number(-0.0)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.code), c.out) << c.code;
  // A long significand is cut to 800 digits with a sticky digit.
  std::string long_one = "0." + std::string(900, '0') + "1e901";
  EXPECT_EQ(parse_number_text(long_one), 1.0);
  std::string huge = "1" + std::string(1000, '0');
  EXPECT_EQ(parse_number_text(huge), std::nullopt);
  std::string exact = "1" + std::string(300, '0') + "." + std::string(600, '0');
  EXPECT_EQ(parse_number_text(exact), 1e300);
}

}  // namespace
}  // namespace runner::testing
