// Appends to a full timed log: each append rewrites the oldest line's storage.
#include <benchmark/benchmark.h>

#include "runner/logs/log_rings.h"

namespace {

void BM_TimedLogAppendFull(benchmark::State& state) {
  runner::TimedLog log;
  for (std::size_t i = 0; i < runner::TimedLog::kBound; ++i)
    log.push_timed_log_line(1500.5, "asked again: resource 12 (place changed)");
  double clock = 0;
  for (auto _ : state) {
    log.push_timed_log_line(clock, "asked again: resource 12 (place changed)");
    clock += 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimedLogAppendFull);

}  // namespace

BENCHMARK_MAIN();
