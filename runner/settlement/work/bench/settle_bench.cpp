// Settlement of 10,000 derived values after some of their inputs changed:
// one derive per slot, so that the evaluations (and the cost beyond the
// dependency tests) follow the number of changed slots, not the derive
// count. The figure for all slots changed is the ceiling.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/resources/resource_table.h"
#include "runner/settlement/work/admission_work.h"
#include "runner/settlement/work/settlement_work.h"

namespace runner {
namespace {

struct NoSources : SourceAnswers {
  AskOutcome ask(std::string_view resource, std::string_view, std::span<const plan::Value>) override {
    return AskFailure{std::string(resource), 5, "no sources here"};
  }
};

plan::Plan derive_plan(std::uint32_t n) {
  plan::testing::PlanBuilder b("bench");
  auto num = b.number_type();
  for (std::uint32_t i = 0; i < n; ++i) b.slot(fmt::format("s{}", i), num, plan::testing::assemble_into(b, "Number 1\nReturn"));
  for (std::uint32_t i = 0; i < n; ++i)
    b.derive(fmt::format("d{}", i), num,
             plan::testing::assemble_into(b, fmt::format("LoadSlot {}\nNumber 2\nMul\nReturn", i)));
  return b.build();
}

// The plan above settled once, its inputs changed evenly across the slots.
struct SettledDerives {
  static constexpr std::uint32_t n = 10'000;
  plan::Plan plan = derive_plan(n);
  ResourceTable rows;
  RunnerSettlement settlement{plan, rows, std::make_shared<NoSources>()};
  std::vector<std::uint32_t> asked;

  explicit SettledDerives(benchmark::State& state) {
    if (!settlement.run_settlement_work(asked, true)) state.SkipWithError("the first settlement failed");
  }
  void change_inputs(std::uint32_t changed, double value) {
    for (std::uint32_t i = 0; i < changed; ++i) settlement.slots()[i * (n / changed)] = plan::Value::number(value);
  }
};

void BM_SettleDerivesAfterChangedInputs(benchmark::State& state) {
  SettledDerives d(state);
  const auto changed = static_cast<std::uint32_t>(state.range(0));
  double value = 1;
  std::uint64_t evaluations = 0;
  for (auto _ : state) {
    d.change_inputs(changed, value += 1);
    auto report = d.settlement.run_settlement_work(d.asked, false);
    if (!report) state.SkipWithError("a settlement failed");
    evaluations += report->evaluations;
  }
  state.counters["evaluations"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SettleDerivesAfterChangedInputs)->Arg(1)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The same settlement as the turn's admission runs it: what it decides is
// kept so that a refused commit can put the settled state back.
void BM_SettleKeepingForRefusal(benchmark::State& state) {
  SettledDerives d(state);
  const auto changed = static_cast<std::uint32_t>(state.range(0));
  double value = 1;
  for (auto _ : state) {
    d.change_inputs(changed, value += 1);
    SettledStateMark mark = d.settlement.open_state_checkpoint();
    auto report = d.settlement.run_settlement_work(d.asked, false);
    if (!report) state.SkipWithError("a settlement failed");
    d.settlement.keep_state_changes(mark);
  }
}
BENCHMARK(BM_SettleKeepingForRefusal)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// The same through the turn's asked-again pass: a checkpoint, the settled
// state kept for a refusal, the settlement, the commit and the epoch line.
void BM_AskedAgainPassOverDerives(benchmark::State& state) {
  const std::uint32_t n = 10'000;
  plan::Plan plan = derive_plan(n);
  auto rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  RunnerSettlement settlement(plan, rt->runner->resources.rows, std::make_shared<NoSources>());
  SettlingAdmission admission(settlement);
  AdmissionState admission_state;
  if (!admit_requests(*rt, admission, admission_state, "input", {})) state.SkipWithError("the first pass failed");
  double value = 1;
  for (auto _ : state) {
    settlement.slots()[n / 2] = plan::Value::number(value += 1);
    if (!admit_requests(*rt, admission, admission_state, "input", {})) state.SkipWithError("a pass failed");
  }
  drop_runtime(std::move(rt));
}
BENCHMARK(BM_AskedAgainPassOverDerives)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace runner
