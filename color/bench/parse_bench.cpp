#include <benchmark/benchmark.h>

#include "color/color.h"

namespace {

const char* const kTexts[] = {"red", "#ff8800", "rgb(10 20 30)", "rgba(10, 20, 30, 0.5)", "hsl(120 50% 25%)",
                              "oklch(0.6 0.15 30deg)", "color(display-p3 1 0.5 0)", "lightgoldenrodyellow"};

void BM_ParseColor(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto parsed = color::parse_color(kTexts[i++ % std::size(kTexts)], true);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseColor);

void BM_ConvertToSrgb8(benchmark::State& state) {
  color::AbsoluteColor c{0.6, 0.15, 30, 1, color::ColorSpace::Oklch, {}};
  for (auto _ : state) {
    auto rgba = color::color_to_srgb8(c);
    benchmark::DoNotOptimize(rgba);
    c.c2 += 0.001;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ConvertToSrgb8);

}  // namespace


