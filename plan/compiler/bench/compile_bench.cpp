// Compiling the application's plan source, and the image it makes.

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "plan/compiler/compiler.h"
#include "plan/writer.h"

namespace {

std::string ui_file(const char* name) {
  std::ifstream in(std::string(ORV_SOURCE_DIR) + "/orvanel/ui/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped plan's figures, for scale: 1,308 nodes, 8,841 bindings and
// 319,551 bytes of image.
constexpr double kShippedNodes = 1308, kShippedBindings = 8841, kShippedBytes = 319551;

// Compiles `sources` to an image each iteration and reports the image's
// size, nodes and bindings, beside the shipped plan's; false (the run marked
// failed) where the sources do not compile.
bool compile_and_count(benchmark::State& state, std::span<const plan::compiler::SourceFile> sources) {
  std::size_t bytes = 0, nodes = 0, bindings = 0;
  for (auto _ : state) {
    auto plan = plan::compiler::compile_plan(sources);
    if (!plan) {
      state.SkipWithError(plan::compiler::format_error("", plan.error()).c_str());
      return false;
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
  state.counters["nodes_per_shipped"] = static_cast<double>(nodes) / kShippedNodes;
  state.counters["bindings_per_shipped"] = static_cast<double>(bindings) / kShippedBindings;
  state.counters["bytes_per_shipped"] = static_cast<double>(bytes) / kShippedBytes;
  return true;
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
  if (!compile_and_count(state, sources)) return;
  state.counters["source_bytes"] = static_cast<double>(records.size() + screens.size());
}
BENCHMARK(BM_CompileOrvanelPlan)->Unit(benchmark::kMillisecond);

// The same sources with the view's content repeated until the tree has at
// least as many nodes as the shipped plan, so the time to compile a plan of
// that size shows beside the plan of today.
void BM_CompileAtShippedSize(benchmark::State& state) {
  const std::string records = ui_file("records.orvplan");
  const std::string screens = ui_file("orvanel.orvplan");
  const std::size_t view = screens.find("\nview View\n");
  if (records.empty() || view == std::string::npos) {
    state.SkipWithError("orvanel/ui's plan sources not found");
    return;
  }
  // The root's own bindings stay once; its children are repeated.
  std::size_t split = view + 11;
  while (split < screens.size()) {
    const std::string_view rest = std::string_view(screens).substr(split);
    if (!rest.starts_with("  style ") && !rest.starts_with("  prop ") && !rest.starts_with("  on ")) break;
    const std::size_t end = screens.find('\n', split);
    split = end == std::string::npos ? screens.size() : end + 1;
  }
  const std::string head = screens.substr(0, split);
  const std::string body = screens.substr(split);
  const plan::compiler::SourceFile one[] = {{"records.orvplan", records}, {"orvanel.orvplan", screens}};
  auto first = plan::compiler::compile_plan(one);
  if (!first || first->nodes.size() < 2) {
    state.SkipWithError("orvanel/ui's plan does not compile");
    return;
  }
  const auto copies = static_cast<std::size_t>(kShippedNodes) / (first->nodes.size() - 1) + 1;
  std::string scaled = head;
  for (std::size_t i = 0; i < copies; ++i)
    scaled += body;
  const plan::compiler::SourceFile sources[] = {{"records.orvplan", records}, {"orvanel.orvplan", scaled}};
  compile_and_count(state, sources);
}
BENCHMARK(BM_CompileAtShippedSize)->Unit(benchmark::kMillisecond);

}  // namespace
