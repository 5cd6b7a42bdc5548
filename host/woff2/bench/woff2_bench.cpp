// WOFF2 decoding: ours beside the reference decoder behind woff2_decompress,
// on DejaVu fonts compressed by woff2_compress at build time.

#include <benchmark/benchmark.h>
#include <woff2/decode.h>
#include <woff2/output.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/woff2/woff2.h"

namespace {

std::vector<std::uint8_t> font(const char* face) {
  std::ifstream in(std::string(ORV_WOFF2_FONT_DIR) + "/" + face + ".woff2", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Ours(benchmark::State& state, const char* face) {
  const auto data = font(face);
  if (data.empty()) {
    state.SkipWithError("no test font: build host_woff2_test_fonts");
    return;
  }
  for (auto _ : state) {
    auto out = woff2::decode(data);
    if (!out) state.SkipWithError(out.error().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void Reference(benchmark::State& state, const char* face) {
  const auto data = font(face);
  if (data.empty()) {
    state.SkipWithError("no test font: build host_woff2_test_fonts");
    return;
  }
  const std::size_t size = woff2::ComputeWOFF2FinalSize(data.data(), data.size());
  for (auto _ : state) {
    std::string out;
    out.reserve(size);
    woff2::WOFF2StringOut writer(&out);
    if (!woff2::ConvertWOFF2ToTTF(data.data(), data.size(), &writer)) state.SkipWithError("reference failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

BENCHMARK_CAPTURE(Ours, DejaVuSans, "DejaVuSans")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, DejaVuSans, "DejaVuSans")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, DejaVuSansMono, "DejaVuSansMono")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, DejaVuSansMono, "DejaVuSansMono")->Unit(benchmark::kMillisecond);

}  // namespace
