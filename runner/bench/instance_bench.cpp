// Instance work: one binding through its three engines, a refresh of many
// instances with nothing changed, and a keyed reverse of many rows.

#include <benchmark/benchmark.h>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/instance/binding_eval.h"
#include "runner/instance/sites.h"

namespace runner {
namespace {

using plan::Value;

plan::CodeRange code(plan::testing::PlanBuilder& b, std::string_view text) {
  return plan::testing::assemble_into(b, text);
}

// One node with two bindings: a shape (a choice by an item field) and an
// arithmetic body with a prepared program.
struct OneBinding {
  std::unique_ptr<InstanceRunner> runner;
  std::vector<ScopeEntry> scopes;
  CodeSpan shape_body, arith_body;

  OneBinding() {
    plan::testing::PlanBuilder b("bench");
    b.slot("n", b.number_type(), code(b, "Number 0\nReturn"));
    const auto shape = code(b, R"(LoadItem 0
Field 0
JumpIfFalse @no
Number 1
Jump @end
no:
Number 2
end:
Return)");
    const auto arith = code(b, "LoadSlot 0\nNumber 2\nMul\nNumber 1\nAdd\nNumber 3\nDiv\nReturn");
    b.node(plan::NodeKind::View, std::nullopt,
           {plan::BindingRow{.kind = 0, .property = 0, .expr = shape},
            plan::BindingRow{.kind = 0, .property = 1, .expr = arith}});
    runner = std::make_unique<InstanceRunner>(std::make_shared<plan_index::PlanHolder>(b.build()));
    runner->values.slots[0] = Value::number(20);
    ScopeEntry e;
    e.item = plan::record_value({Value::boolean(true)});
    scopes = {e};
    shape_body = {shape.start, shape.length};
    arith_body = {arith.start, arith.length};
  }
};

void BM_ShapeBinding(benchmark::State& state) {
  OneBinding f;
  VmEnv& env = f.runner->env(f.scopes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        evaluate_shape(plan_index::BindingShape::NumberChoice, f.shape_body, env));
  }
}
BENCHMARK(BM_ShapeBinding);

void BM_ShapeBodyGeneral(benchmark::State& state) {
  OneBinding f;
  VmEnv& env = f.runner->env(f.scopes);
  for (auto _ : state)
    benchmark::DoNotOptimize(run_general(f.shape_body, env));
}
BENCHMARK(BM_ShapeBodyGeneral);

void BM_PreparedBinding(benchmark::State& state) {
  OneBinding f;
  VmEnv& env = f.runner->env(f.scopes);
  const auto& p = f.runner->index->binding_programs.at(f.runner->index->binding_program_of[1]);
  for (auto _ : state)
    benchmark::DoNotOptimize(run_prepared(p, env, f.runner->fast_state));
}
BENCHMARK(BM_PreparedBinding);

void BM_FastLoopBinding(benchmark::State& state) {
  OneBinding f;
  VmEnv& env = f.runner->env(f.scopes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        run_fast_loop(f.arith_body, env, f.runner->fast, f.runner->fast_state));
  }
}
BENCHMARK(BM_FastLoopBinding);

void BM_GeneralBinding(benchmark::State& state) {
  OneBinding f;
  VmEnv& env = f.runner->env(f.scopes);
  for (auto _ : state)
    benchmark::DoNotOptimize(run_general(f.arith_body, env));
}
BENCHMARK(BM_GeneralBinding);

// `count` top-level text nodes, each showing a slot.
std::unique_ptr<InstanceRunner> many_nodes(int count) {
  plan::testing::PlanBuilder b("bench");
  b.slot("title", b.text_type(), code(b, "Str \"\"\nReturn"));
  const auto body = code(b, "LoadSlot 0\nReturn");
  for (int i = 0; i < count; ++i) {
    b.node(plan::NodeKind::Text, std::nullopt,
           {plan::BindingRow{.kind = 0, .property = 0, .expr = body}});
  }
  auto r = std::make_unique<InstanceRunner>(std::make_shared<plan_index::PlanHolder>(b.build()));
  r->values.slots[0] = plan::text_value("t");
  return r;
}

void BM_RefreshNothingChanged(benchmark::State& state) {
  auto r = many_nodes(static_cast<int>(state.range(0)));
  if (!build_view(*r)) state.SkipWithError("build failed");
  r->out.ops.clear();
  r->walk.change.changed = plan_index::DepBits{};
  const auto evaluations = r->counters.binding_evaluations;
  for (auto _ : state)
    benchmark::DoNotOptimize(refresh_view(*r));
  if (r->counters.binding_evaluations != evaluations)
    state.SkipWithError("a clean refresh evaluated");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RefreshNothingChanged)->Arg(1000)->Arg(10000)->Complexity();

void BM_KeyedReverse(benchmark::State& state) {
  plan::testing::PlanBuilder b("bench");
  const auto text = b.text_type();
  b.slot("items", b.list_type(text), code(b, "List 0\nReturn"));
  const auto root = b.node(plan::NodeKind::View);
  b.add(plan::ArmRow{.region = 0});
  b.add(plan::RegionRow{.kind = plan::RegionKind::Each,
                        .parent = root,
                        .subject = code(b, "LoadSlot 0\nReturn"),
                        .key = code(b, "LoadItem 0\nReturn"),
                        .arms = {0, 1}});
  b.add(plan::NodeRow{
      .kind = 1, .arm = 0u, .bindings = {static_cast<std::uint32_t>(b.plan().bindings.size()), 1}});
  b.add(plan::BindingRow{.kind = 0, .property = 0, .expr = code(b, "LoadItem 0\nReturn")});
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(b.build()));
  const int n = static_cast<int>(state.range(0));
  std::vector<Value> forward, backward;
  for (int i = 0; i < n; ++i)
    forward.push_back(plan::text_value(std::to_string(i)));
  backward.assign(forward.rbegin(), forward.rend());
  const Value lists[2] = {plan::list_value(forward), plan::list_value(backward)};
  r.values.slots[0] = lists[0];
  if (!build_view(r)) state.SkipWithError("build failed");
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    r.values.slots[0] = lists[which];
    plan_index::DepBits bits;
    bits.set(0);
    r.walk.change.changed = bits;
    benchmark::DoNotOptimize(refresh_view(r));
    r.out.ops.clear();
  }
}
BENCHMARK(BM_KeyedReverse)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace runner
