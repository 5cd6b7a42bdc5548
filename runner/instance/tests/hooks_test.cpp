// The built-ins that answer through a hook behave the same whether plan code
// runs as a handler (an environment of the runner's VM side) or as a view
// binding (the instance runner's environment): both are made in one place.

#include <gtest/gtest.h>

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
    return plan::text_value("router " + std::to_string(id));
  }
  void warn(std::string_view, std::string_view) override {}
};

class EchoGeometry : public GeometryHook {
 public:
  std::optional<Value> call(std::uint8_t id, HookArgs) override {
    return plan::text_value("geometry " + std::to_string(id));
  }
};

struct HookCase {
  const char* name;
  const char* code;
  const char* expected;  // the result's debug text
};

const HookCase kCases[] = {
    {"foldAccents", "Str \"Crème brûlée\"\nCall 68\nReturn", "Str(\"Creme brulee\")"},
    {"toFixed", "Number 2.25\nNumber 1\nCall 48\nReturn", "Str(\"2.3\")"},
    {"formatNumber", "Number 0.5\nNumber 0\nNumber 2\nStr \"en\"\nCall 29\nReturn", "Str(\"0.5\")"},
    {"open (router)", "Str \"/a\"\nUnit\nCall 8\nReturn", "Str(\"router 8\")"},
    {"frame (geometry)", "Number 1\nCall 30\nReturn", "Str(\"geometry 30\")"},
};

TEST(RunnerHooks, EachHookBackedBuiltinAnswersInAHandlerAndInABinding) {
  TemplateBuilder t("hooks");
  std::vector<plan::BindingRow> bindings;
  for (const HookCase& c : kCases)
    bindings.push_back(t.prop(0, c.code));
  t.node(std::nullopt, std::nullopt, 0, bindings);
  InstanceRunner runner(std::make_shared<plan_index::PlanHolder>(t.b.build()));
  // The router's and layout's parts set their hooks on the VM side; every
  // environment made afterwards has them.
  EchoRouter router;
  EchoGeometry geometry;
  runner.vm.builtins.router = &router;
  runner.vm.builtins.geometry = &geometry;

  Instance instance;
  instance.id = 1;
  for (std::uint32_t b = 0; b < std::size(kCases); ++b) {
    SCOPED_TRACE(kCases[b].name);
    const plan::BindingRow row = runner.plan().bindings[b];
    VmEnv env = runner.vm.env();
    EvalShared shared;
    auto handler = evaluate_span(env, CodeSpan{row.expr.start, row.expr.length}, shared);
    ASSERT_TRUE(handler) << vm_fault_text(handler.error());
    EXPECT_EQ(plan::value_debug_string(*handler), kCases[b].expected);

    BindingOutcome binding = evaluate_binding(instance, runner, b, {});
    ASSERT_TRUE(binding.value) << (runner.out.warnings.empty() ? "" : runner.out.warnings.back());
    EXPECT_EQ(plan::value_debug_string(*binding.value), kCases[b].expected);
  }
  EXPECT_TRUE(runner.out.warnings.empty());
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
