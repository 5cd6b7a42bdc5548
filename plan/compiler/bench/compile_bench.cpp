// Compiling the application's plan source, and the image it makes.

#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "plan/compiler/compiler.h"
#include "plan/writer.h"

namespace {

std::string ui_file(const char* name) {
  std::ifstream in(std::string(ORV_SOURCE_DIR) + "/orvanel/ui/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_CompileOrvanelPlan(benchmark::State& state) {
  const std::string records = ui_file("records.orvplan");
  const std::string screens = ui_file("orvanel.orvplan");
  if (records.empty() || screens.empty()) {
    state.SkipWithError("orvanel/ui's plan sources not found");
    return;
  }
  const plan::compiler::SourceFile sources[] = {{"records.orvplan", records},
                                                {"orvanel.orvplan", screens}};
  std::size_t bytes = 0, nodes = 0, bindings = 0;
  for (auto _ : state) {
    auto plan = plan::compiler::compile_plan(sources);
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
  state.counters["source_bytes"] = static_cast<double>(records.size() + screens.size());
}
BENCHMARK(BM_CompileOrvanelPlan)->Unit(benchmark::kMillisecond);

}  // namespace
