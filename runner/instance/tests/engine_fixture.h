#pragma once
// A plan with a view node whose bindings are the bodies under test, and the
// environment the three engines run them in: slots, a settled derive, one
// scope entry with an item record, a bound value and a row index.

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/builtins/library.h"
#include "runner/instance/fast_interpreter.h"
#include "runner/plan_index/plan_index.h"
#include "runner/vm/program_of.h"

namespace runner::testing {

// Numbers bit for bit (any NaN matches any NaN), everything else by content.
inline bool same_result(const plan::Value& a, const plan::Value& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.as_number(), y = b.as_number();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
  }
  if (a.tag() != b.tag() && !(a.is_text() && b.is_text())) return false;
  if (a.is_list_block()) {
    auto x = a.elements(), y = b.elements();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!same_result(x[i], y[i])) return false;
    }
    return true;
  }
  return plan::values_equal(a, b);
}

class EngineFixture {
 public:
  plan::testing::PlanBuilder b{"engines"};

  EngineFixture() {
    const auto num = b.number_type();
    b.slot("n", num, code("Number 0\nReturn"));
    b.slot("flag", b.bool_type(), code("Bool 0\nReturn"));
    b.slot("label", b.text_type(), code("Number 0\nReturn"));
    b.derive("settled", num, code("Number 0\nReturn"));
  }

  plan::CodeRange code(std::string_view text) { return plan::testing::assemble_into(b, text); }
  // Adds a body as a property binding of the one node; its binding row.
  std::uint32_t body(std::vector<std::uint8_t> bytes) {
    bodies_.push_back(plan::BindingRow{.kind = 0, .property = 0, .expr = b.code(std::move(bytes))});
    return static_cast<std::uint32_t>(bodies_.size() - 1);
  }
  std::uint32_t body(std::string_view text) {
    return body(plan::testing::assemble(text, [this](std::string_view s) { return b.str(s); }));
  }

  // Freezes the plan and makes the environment.
  void finish() {
    b.node(plan::NodeKind::View, std::nullopt, bodies_);
    plan_ = std::make_unique<plan_index::PlanHolder>(b.build());
    index = plan_->shared_plan_index();
    vm = vm_plan_of(plan_->plan());
    strings.reset(vm.strings.size());
    env.plan = &vm;
    env.strings = &strings;
    env.derive_cache = &derive_cache;
    hooks.library = &builtin_library();
    env.builtins = &hooks;
    slots = {plan::Value::number(4), plan::Value::boolean(true), plan::text_value("ten chars!")};
    env.slots = slots;
    derives = {plan::Value::number(-0.5)};
    env.derive_values = derives;
    ScopeEntry e;
    e.row_index = 3;
    e.item = plan::record_value(
        {plan::Value::number(7), plan::text_value("abc"), plan::Value::boolean(true)});
    e.bound = plan::Value::number(2);
    env.scopes = {e};
    fast.code = &plan_->decoded_code();
    fast.plan = &plan_->plan();
  }

  const plan::Plan& plan() const { return plan_->plan(); }
  CodeSpan span(std::uint32_t binding) const {
    plan::BindingRow row = plan_->plan().bindings[binding];
    return CodeSpan{row.expr.start, row.expr.length};
  }

  std::shared_ptr<const plan_index::PlanIndex> index;
  VmPlan vm;
  StringConstantCache strings;
  DeriveCache derive_cache;
  BuiltinEnv hooks;
  VmEnv env;
  std::vector<plan::Value> slots, derives;
  FastPlan fast;
  FastState state;

 private:
  std::vector<plan::BindingRow> bodies_;
  std::unique_ptr<plan_index::PlanHolder> plan_;
};

}  // namespace runner::testing
