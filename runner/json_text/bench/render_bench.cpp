// Re-rendering a list of values of which one changed: unchanged values cost
// an equality test and a shared text, against rendering every value afresh.
#include <benchmark/benchmark.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/json_text/value_json.h"

namespace {

struct Fixture {
  plan::Plan plan;
  std::uint32_t person = 0;
  std::vector<plan::Value> values;
  std::vector<std::string> names;
  std::vector<runner::TypeSlot> types;
};

Fixture make(std::size_t n) {
  plan::testing::PlanBuilder b;
  Fixture f;
  auto text = b.text_type();
  auto number = b.number_type();
  f.person = b.record_type("Person", {{"name", text}, {"age", number}, {"email", text}});
  f.plan = b.build();
  for (std::size_t i = 0; i < n; ++i) {
    f.values.push_back(plan::record_value({plan::text_value("person number " + std::to_string(i)),
                                           plan::Value::number(static_cast<double>(i)),
                                           plan::text_value("someone" + std::to_string(i) + "@example.com")}));
    f.names.push_back("p" + std::to_string(i));
    f.types.push_back({true, f.person});
  }
  return f;
}

void BM_RenderOneChanged(benchmark::State& state) {
  Fixture f = make(static_cast<std::size_t>(state.range(0)));
  runner::RenderedValues previous = runner::render_values_json(f.plan, {f.values, f.names, f.types}, {});
  std::vector<plan::Value> next = f.values;
  double age = 0;
  for (auto _ : state) {
    next[0] = plan::record_value({plan::text_value("changed"), plan::Value::number(age++), plan::text_value("x")});
    runner::RenderedValues r = runner::render_values_json(
        f.plan, {next, f.names, f.types}, {std::span<const plan::Value>(f.values), previous.texts});
    benchmark::DoNotOptimize(r.whole);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderOneChanged)->Arg(100)->Arg(1000);

void BM_RenderAllFresh(benchmark::State& state) {
  Fixture f = make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    runner::RenderedValues r = runner::render_values_json(f.plan, {f.values, f.names, f.types}, {});
    benchmark::DoNotOptimize(r.whole);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderAllFresh)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
