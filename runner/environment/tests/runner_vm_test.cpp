// The machine over a plan made by the plan builder and read back from its
// image.
#include "runner/environment/runner_vm.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/program_of.h"

namespace runner {
namespace {

using plan::Value;
using plan::testing::assemble;

TEST(PlanView, RunsAFunctionOfABuiltPlan) {
  plan::testing::PlanBuilder b("app");
  auto text = b.text_type();
  auto rec = b.record_type("pair", {{"name", text}, {"size", b.number_type()}});
  auto slot = b.slot("greeting", text, assemble_into(b, "Str \"hi\"\nReturn"));
  auto double_fn = b.fn(1, b.code(assemble("LoadLocal 0\nNumber 2\nMul\nReturn")));
  std::string body = fmt::format(
      "LoadSlot {}\nNumber 21\nBindLocal\nCallFn {} 0\nRecord {}\nReturn", slot, double_fn, rec);
  auto main_fn = b.fn(0, b.code(assemble(body)));
  // Every function must be reachable from some root code.
  b.derive("pair", rec, b.code(assemble(fmt::format("CallFn {} 0\nReturn", main_fn))), true);
  // Each locale's run is sorted by the key's bytes.
  b.add(plan::TextRow{b.str("bye"), b.str("Bye")});
  b.add(plan::TextRow{b.str("hello"), b.str("Hello {$who}")});
  b.add(plan::LocaleRow{b.str("en"), false, 0, plan::RowRange{0, 2}});
  b.add(plan::TextRow{b.str("hello"), b.str("Bonjour {$who}")});
  b.add(plan::LocaleRow{b.str("fr"), false, 0, plan::RowRange{2, 1}});
  b.set_locale(slot);  // translated texts need the locale slot
  auto image = b.image();
  auto loaded = plan::read_plan(image, "app");
  ASSERT_TRUE(loaded) << plan::error_text(loaded.error());
  const plan::Plan& p = *loaded;

  RunnerVm runner_vm(vm_plan_of(p));
  const VmPlan& vm = runner_vm.plan;
  ASSERT_EQ(vm.fns.size(), 2u);
  std::vector<Value> slots{plan::text_value("hello there")};
  VmEnv env = runner_vm.env();
  env.slots = slots;
  EvalShared shared;
  auto v = evaluate_span(env, vm.fns[main_fn].code, shared);
  ASSERT_TRUE(v) << vm_fault_text(v.error());
  EXPECT_EQ(plan::value_debug_string(*v), "Record([Str(\"hello there\"), Number(42.0)])");

  // The same run through the plan-wide decoded instructions; a span that
  // ends inside an instruction still decodes (and refuses) it itself.
  DecodedCode decoded = predecode_code_blob(p);
  env.decoded = &decoded;
  EvalShared again;
  auto w = evaluate_span(env, vm.fns[main_fn].code, again);
  ASSERT_TRUE(w) << vm_fault_text(w.error());
  EXPECT_TRUE(plan::values_equal(*v, *w));
  CodeSpan cut{vm.fns[main_fn].code.start, 8};  // LoadSlot, then part of a Number
  EXPECT_EQ(vm_fault_text(evaluate_span(env, cut, again).error()), "Malformed { pc: 5 }");

  // The runner's part wires the built-in library, locale formatting and
  // accent folding.
  EXPECT_NE(env.builtins->library, nullptr);
  EXPECT_TRUE(env.builtins->format);
  EXPECT_TRUE(env.builtins->fold_accents);
  EXPECT_EQ(vm.lookup_message("fr", "hello"), "Bonjour {$who}");
  EXPECT_EQ(vm.lookup_message("fr", "bye"), "Bye");
  EXPECT_EQ(vm.lookup_message("de", "hello"), "Hello {$who}");
  EXPECT_EQ(vm.lookup_message("en", "nope"), std::nullopt);
}

}  // namespace
}  // namespace runner
