// 10,000 running motions sampled per frame: a mix of eased transitions
// (cubic-bezier, steps, linear stops), springs, colours across spaces and
// rotations, as a busy screen would hold. Target: well under 1 ms a frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "motion/sample.h"

namespace {

std::vector<motion::Motion> make_motions(std::size_t n) {
  using namespace motion;
  std::vector<Motion> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Motion m;
    m.start = static_cast<double>(i % 17) * 0.01;
    switch (i % 6) {
      case 0:
        m.property = AnimatedProperty::Opacity;
        m.from = {{0, 0, 0, 0}, 0};
        m.to = {{1, 0, 0, 0}, 0};
        m.timing = EasedTiming{Easing::named(EasingKind::Ease), 0.3 + 0.001 * static_cast<double>(i % 100)};
        break;
      case 1:
        m.property = AnimatedProperty::Translate;
        m.from = {{0, 0, 0, 0}, 0};
        m.to = {{120, -40, 0, 0}, 0};
        m.timing = SpringTiming{{170, 26, 1}, 1.2, {{0, 0, 0, 0}, 0}};
        break;
      case 2:
        m.property = AnimatedProperty::BackgroundColor;
        m.from = {{1, 0, 0, 1}, 0};
        m.to = {{0.6, 0.1, -0.1, 1}, 1};
        m.timing = EasedTiming{Easing::cubic_bezier(0.2, 0.8, 0.2, 1), 0.5};
        break;
      case 3:
        m.property = AnimatedProperty::Rotate;
        m.from = {{90, 1, 0, 0}, 0};
        m.to = {{90, 0, 1, 0}, 0};
        m.timing = EasedTiming{Easing::named(EasingKind::EaseInOut), 0.6};
        break;
      case 4:
        m.property = AnimatedProperty::Scale;
        m.from = {{1, 1, 0, 0}, 0};
        m.to = {{1.5, 1.5, 0, 0}, 0};
        m.timing = EasedTiming{Easing::linear_stops({{0, 0}, {0.3, 0.9}, {0.6, 1.05}, {1, 1}}), 0.4};
        break;
      default:
        m.property = AnimatedProperty::Height;
        m.from = {{0, 0, 0, 0}, 0};
        m.to = {{300, 0, 0, 0}, 0};
        m.timing = EasedTiming{Easing::step_easing(8, StepPosition::JumpEnd), 0.8};
        break;
    }
    out.push_back(std::move(m));
  }
  return out;
}

void SampleFrame(benchmark::State& state) {
  const auto motions = make_motions(static_cast<std::size_t>(state.range(0)));
  double now = 0.05;
  for (auto _ : state) {
    double sum = 0;
    for (const auto& m : motions) sum += motion::sample_motion(m, now).value.ch[0];
    benchmark::DoNotOptimize(sum);
    now += 1.0 / 120;
    if (now > 0.3) now = 0.05;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * motions.size()));
}

BENCHMARK(SampleFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
