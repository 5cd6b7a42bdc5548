// Booting a runtime from a plan of the shipped size (1,308 nodes, 8,841
// bindings): the plan read from its image (borrowed, as from the program's
// plan section), the design axes and the boot into a host slot with the
// walk over the nodes table, the first reply and the install.

#include <benchmark/benchmark.h>

#include "plan/testing/sample_plans.h"
#include "runner/turn/boot.h"
#include "runner/turn/run_mode.h"

namespace runner {
namespace {

void BM_BootShippedSizePlan(benchmark::State& state) {
  auto image = std::make_shared<const std::vector<std::uint8_t>>(plan::testing::shipped_size_plan().image());
  std::atomic<std::uint64_t> counter{1};
  HostSlot slot;
  slot.adapter_linked = true;
  for (auto _ : state) {
    auto p = plan::read_plan(plan::PlanBacking::shared(image), "shipped");
    if (!p) {
      state.SkipWithError("the plan does not read back");
      break;
    }
    auto axes = mode_axes(*p);
    benchmark::DoNotOptimize(axes);
    BootInputs in;
    in.counter = &counter;
    in.nodes = p->nodes.size();
    in.plan_language = p->lang;
    if (p->nodes.is_raw()) in.node_rows = RowSource<NodeRow>(p->nodes.raw_bytes());
    auto booted = boot_into(slot, std::move(in));
    benchmark::DoNotOptimize(booted);
  }
  state.counters["nodes"] = 1308;
  state.counters["bindings"] = 8841;
  drop_runtime(std::move(slot.current));
}
BENCHMARK(BM_BootShippedSizePlan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace runner
