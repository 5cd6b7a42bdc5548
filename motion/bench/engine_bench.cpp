// The engine's frame advance with 10,000 running transitions and springs:
// every frame samples each one and writes its slot. Target: under 1 ms a
// frame. The frame count is fixed so that every motion runs in every frame
// measured (the springs settle after 10 s of engine time, 1,200 frames).

#include <benchmark/benchmark.h>

#include "motion/engine.h"

namespace {

motion::MotionEngine busy_engine(benchmark::State& state) {
  using namespace motion;
  auto e = new_motion_engine();
  const auto n = static_cast<NodeKey>(state.range(0));
  const auto eased = *parse_transition_list("opacity 60s ease-in-out, translate -loram-spring(20, 1, 1)");
  for (NodeKey node = 1; node <= n; ++node) {
    (void)set_transitions(e, node, eased);
    const AnimatedProperty property = node % 2 ? AnimatedProperty::Opacity : AnimatedProperty::Translate;
    (void)start_transition(e, ValueChange{node, std::nullopt, MotionValue{{0, 0, 0, 0}, 0}, property});
    const MotionValue target = node % 2 ? MotionValue{{0.9, 0, 0, 0}, 0} : MotionValue{{90, 50, 0, 0}, 0};
    if (start_transition(e, ValueChange{node, std::nullopt, target, property})) state.SkipWithError("start failed");
  }
  return e;
}

void AdvanceFrame(benchmark::State& state) {
  using namespace motion;
  auto e = busy_engine(state);
  double t = 0;
  for (auto _ : state) {
    t += 1.0 / 120;
    e.changed.clear();
    if (advance_engine(e, t)) state.SkipWithError("advance failed");
  }
  state.counters["running"] = static_cast<double>(e.running.size());
}


BENCHMARK(AdvanceFrame)->Arg(10000)->Iterations(600)->Unit(benchmark::kMicrosecond);

// The turn loop's question after every turn: when is the next frame due?
void NextWake(benchmark::State& state) {
  using namespace motion;
  auto e = busy_engine(state);
  if (advance_engine(e, 0.5)) state.SkipWithError("advance failed");
  for (auto _ : state) benchmark::DoNotOptimize(next_wake(e));
}

BENCHMARK(NextWake)->Arg(10000)->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace
