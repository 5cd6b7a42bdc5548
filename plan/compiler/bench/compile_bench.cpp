// Compiling the application's plan source, and the image it makes.

#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "plan/compiler/compiler.h"
#include "plan/writer.h"

namespace {

std::string ui_source() {
  std::ifstream in(std::string(ORV_SOURCE_DIR) + "/orvanel/ui/orvanel.orvplan", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_CompileOrvanelPlan(benchmark::State& state) {
  const std::string source = ui_source();
  if (source.empty()) {
    state.SkipWithError("orvanel/ui/orvanel.orvplan not found");
    return;
  }
  std::size_t bytes = 0, nodes = 0, bindings = 0;
  for (auto _ : state) {
    auto plan = plan::compiler::compile_plan(source);
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      return;
    }
    const auto image = plan::write_plan(*plan);
    bytes = image.size();
    nodes = plan->nodes.size();
    bindings = plan->bindings.size();
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["image_bytes"] = static_cast<double>(bytes);
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["bindings"] = static_cast<double>(bindings);
  state.counters["source_bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_CompileOrvanelPlan)->Unit(benchmark::kMillisecond);

}  // namespace
