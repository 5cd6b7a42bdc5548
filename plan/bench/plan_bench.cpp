// Reading, validating and writing a plan of the shipped application's size,
// beside a plain copy of the same bytes (the limit).

#include <benchmark/benchmark.h>

#include <cstring>

#include "plan/plan.h"
#include "plan/testing/sample_plans.h"
#include "plan/writer.h"

namespace {

using Image = std::vector<std::uint8_t>;

const std::shared_ptr<const Image>& shipped_image() {
  static const auto image =
      std::make_shared<const Image>(plan::testing::shipped_size_plan().image());
  return image;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(shipped_image()->size()));
  state.counters["image_bytes"] = static_cast<double>(shipped_image()->size());
}

void BM_ReadPlanBorrowed(benchmark::State& state) {
  const auto backing = plan::PlanBacking::shared(shipped_image());
  for (auto _ : state) {
    auto plan = plan::read_plan(backing, "shipped");
    if (!plan) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plan);
  }
  set_bytes(state);
}
BENCHMARK(BM_ReadPlanBorrowed);

void BM_ReadPlanOwned(benchmark::State& state) {
  const Image& image = *shipped_image();
  for (auto _ : state) {
    auto plan = plan::read_plan(image, "shipped");
    if (!plan) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plan);
  }
  set_bytes(state);
}
BENCHMARK(BM_ReadPlanOwned);

void BM_WritePlan(benchmark::State& state) {
  auto plan = plan::read_plan(*shipped_image(), "shipped");
  if (!plan) {
    state.SkipWithError("read failed");
    return;
  }
  for (auto _ : state) {
    auto image = plan::write_plan(*plan);
    benchmark::DoNotOptimize(image.data());
  }
  set_bytes(state);
}
BENCHMARK(BM_WritePlan);

void BM_MemcpyImage(benchmark::State& state) {
  const Image& image = *shipped_image();
  Image copy(image.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), image.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_MemcpyImage);

}  // namespace
