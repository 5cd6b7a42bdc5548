// Frame turns: an idle one (nothing due), and one over 10,000 armed timers
// of which 10 are due (the cost follows the due ones, not all).

#include <benchmark/benchmark.h>

#include "runner/turn/testing/stub_work.h"
#include "runner/turn/turn.h"

namespace runner {
namespace {

using testing_support::QuietWork;

std::unique_ptr<Runtime> booted() {
  auto rt = std::move(*create_runtime(RunnerSetup{}, std::make_shared<QuietWork>()));
  boot_runtime(*rt, 0);
  return rt;
}

void BM_IdleFrameTurn(benchmark::State& state) {
  auto rt = booted();
  double t = 0;
  for (auto _ : state) {
    t += 16;
    benchmark::DoNotOptimize(advance_entry(*rt, 0, t));
  }
  drop_runtime(std::move(rt));
}
BENCHMARK(BM_IdleFrameTurn);

void BM_FrameTurnTenDueOfMany(benchmark::State& state) {
  const auto armed = static_cast<std::uint32_t>(state.range(0));
  auto rt = booted();
  // Far-off timers that never fall due, and 10 that fall due each turn.
  for (std::uint32_t i = 0; i < armed - 10; ++i) rt->timers.arm({i + 100, 1e12 + i, std::nullopt, false});
  for (std::uint32_t i = 0; i < 10; ++i) rt->timers.arm({i, 1.0 + i, 16.0, false});
  double t = 0;
  for (auto _ : state) {
    t += 16;
    benchmark::DoNotOptimize(advance_entry(*rt, 0, t));
  }
  state.SetItemsProcessed(state.iterations() * 10);
  drop_runtime(std::move(rt));
}
BENCHMARK(BM_FrameTurnTenDueOfMany)->Arg(100)->Arg(10000);

}  // namespace
}  // namespace runner
