// The built-ins that answer through a hook behave the same whether plan code
// runs as a handler (an environment of the runner's VM side) or as a view
// binding (the instance runner's environment): both are made in one place.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "plan/builtins.h"
#include "plan/testing/builder.h"
#include "runner/instance/binding_eval.h"
#include "runner/testing/index_fixture.h"
#include "runner/vm/interpreter.h"

namespace runner::testing {
namespace {

using plan::Value;

class EchoRouter : public RouterHook {
 public:
  std::optional<Value> call(std::uint8_t id, HookArgs) override {
    return plan::text_value(fmt::format("router {}", id));
  }
  void warn(std::string_view, std::string_view) override {}
};

class EchoGeometry : public GeometryHook {
 public:
  std::optional<Value> call(std::uint8_t id, HookArgs) override {
    return plan::text_value(fmt::format("geometry {}", id));
  }
};

struct HookCase {
  std::string name;
  std::string code;
  std::string expected;  // the result's debug text, or the fault's text
};

// `Unit` for every argument of built-in `id`: the echo hooks take anything.
std::string echo_call(std::uint8_t id) {
  std::string code;
  for (std::size_t i = 0; i < plan::builtin_operand_count(id); ++i)
    code += "Unit\n";
  return code + fmt::format("Call {}\nReturn", id);
}

// Every built-in that answers through a hook: the router's and layout's
// (echoed by the test's hooks), locale formatting and accent folding (the
// runner's own), and the clock.
std::vector<HookCase> hook_cases() {
  std::vector<HookCase> cases;
  for (std::uint8_t id = 0; id < plan::kBuiltinCount; ++id) {
    const bool router = (id >= 8 && id <= 18) || id == 59 || id == 60 || id == 63;
    const bool geometry =
        id == 30 || id == 31 || id == 41 || id == 42 || id == 43 || id == 58 || id == 61;
    if (router || geometry) {
      cases.push_back({std::string(plan::builtin_name(id)), echo_call(id),
                       fmt::format("Str(\"{} {}\")", router ? "router" : "geometry", id)});
    }
  }
  const HookCase own[] = {
      {"performanceNow", "Call 0\nReturn", "Number(12.5)"},
      {"formatTime (locale)", "Number 0\nNumber 0\nStr \"short\"\nStr \"de\"\nCall 1\nReturn",
       "Str(\"00:00\")"},
      {"formatDate", "Number 0\nNumber 0\nStr \"short\"\nStr \"en\"\nCall 28\nReturn",
       "Str(\"1/1/70\")"},
      {"formatNumber", "Number 0.5\nNumber 0\nNumber 2\nStr \"en\"\nCall 29\nReturn",
       "Str(\"0.5\")"},
      {"toFixed", "Number 2.25\nNumber 1\nCall 48\nReturn", "Str(\"2.3\")"},
      {"formatDecimal", "Number 1234.5\nStr \"en\"\nCall 49\nReturn", "Str(\"1,234.5\")"},
      // The locale hook declines these two: the same refusal in both.
      {"formatDay", "Number 0\nNumber 0\nStr \"short\"\nStr \"en\"\nNumber 0\nCall 50\nReturn",
       "TypeMismatch { pc: 37, op: Call }"},
      {"formatShortcut", "Str \"cmd+k\"\nCall 62\nReturn", "TypeMismatch { pc: 5, op: Call }"},
      {"foldAccents", "Str \"Crème brûlée\"\nCall 68\nReturn", "Str(\"Creme brulee\")"},
  };
  cases.insert(cases.end(), std::begin(own), std::end(own));
  return cases;
}

TEST(RunnerHooks, EachHookBackedBuiltinAnswersAlikeInAHandlerAndInABinding) {
  const std::vector<HookCase> cases = hook_cases();
  ASSERT_EQ(cases.size(), 14u + 7u + 9u);  // router, layout, the rest
  TemplateBuilder t("hooks");
  std::vector<plan::BindingRow> bindings;
  for (const HookCase& c : cases)
    bindings.push_back(t.prop(0, c.code));
  t.node(std::nullopt, std::nullopt, 0, bindings);
  InstanceRunner runner(std::make_shared<plan_index::PlanHolder>(t.b.build()));
  // The router's and layout's parts set their hooks on the VM side; every
  // environment made afterwards has them.
  EchoRouter router;
  EchoGeometry geometry;
  runner.vm.builtins.router = &router;
  runner.vm.builtins.geometry = &geometry;
  runner.vm.builtins.clock_now = 12.5;

  Instance instance;
  instance.id = 1;
  for (std::uint32_t b = 0; b < cases.size(); ++b) {
    SCOPED_TRACE(cases[b].name);
    const plan::BindingRow row = runner.plan().bindings[b];
    VmEnv env = runner.vm.env();
    EvalShared shared;
    auto handler = evaluate_span(env, CodeSpan{row.expr.start, row.expr.length}, shared);
    EXPECT_EQ(handler ? plan::value_debug_string(*handler) : vm_fault_text(handler.error()),
              cases[b].expected);

    const std::size_t warnings = runner.out.warnings.size();
    BindingOutcome binding = evaluate_binding(instance, runner, b, {});
    if (handler) {
      ASSERT_TRUE(binding.value) << runner.out.warnings.back();
      EXPECT_EQ(plan::value_debug_string(*binding.value), cases[b].expected);
    } else {
      EXPECT_FALSE(binding.value);
      ASSERT_EQ(runner.out.warnings.size(), warnings + 1);
      EXPECT_NE(runner.out.warnings.back().find(cases[b].expected), std::string::npos)
          << runner.out.warnings.back();
    }
  }
}

TEST(RunnerHooks, ABuiltinWithoutItsHookFailsAlikeInBoth) {
  TemplateBuilder t("hooks");
  t.node(std::nullopt, std::nullopt, 0, {t.prop(0, "Number 1\nCall 30\nReturn")});
  InstanceRunner runner(std::make_shared<plan_index::PlanHolder>(t.b.build()));
  const plan::BindingRow row = runner.plan().bindings[0];
  VmEnv env = runner.vm.env();
  EvalShared shared;
  auto handler = evaluate_span(env, CodeSpan{row.expr.start, row.expr.length}, shared);
  ASSERT_FALSE(handler);
  EXPECT_EQ(vm_fault_text(handler.error()), "TypeMismatch { pc: 9, op: Call }");
  Instance instance;
  instance.id = 1;
  EXPECT_FALSE(evaluate_binding(instance, runner, 0, {}).value);
  ASSERT_EQ(runner.out.warnings.size(), 1u);
  EXPECT_NE(runner.out.warnings[0].find("TypeMismatch { pc: 9, op: Call }"), std::string::npos)
      << runner.out.warnings[0];
}

}  // namespace
}  // namespace runner::testing
