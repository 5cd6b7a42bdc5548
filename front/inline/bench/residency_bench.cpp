// The residency's costs on the measuring path: finding a resident scalar
// answer again, and the steady churn of many unique texts (intern, admit,
// trim) once the byte target is reached.

#include <benchmark/benchmark.h>

#include <string>

#include "front/inline/residency.h"

namespace {

using namespace front::inline_text;

Spec spec_of(const std::string& text) {
  Spec s;
  platform::text::Run run;
  run.text = text;
  s.runs.push_back(run);
  return s;
}

void BM_ScalarHit(benchmark::State& state) {
  TextResidency r(64 << 20);
  auto id = r.identity(spec_of("The quick brown fox jumps over the lazy dog"));
  TextEntryKey key = TextScalarKey{id->token, {TextScalarCase::max_content, 0}};
  r.admit_scalar(id, {TextScalarCase::max_content, 0}, LoramMetrics{100, 20, 15});
  for (auto _ : state) benchmark::DoNotOptimize(r.lookup(key));
}
BENCHMARK(BM_ScalarHit);

void BM_InternExisting(benchmark::State& state) {
  TextResidency r(64 << 20);
  Spec spec = spec_of("The quick brown fox jumps over the lazy dog");
  auto held = r.identity(spec);
  for (auto _ : state) benchmark::DoNotOptimize(r.identity(spec));
}
BENCHMARK(BM_InternExisting);

// Each iteration: a new text interned, shaped, admitted and trimmed under a
// 1 MiB target that is always full.
void BM_UniqueTextChurn(benchmark::State& state) {
  TextResidency r(1 << 20);
  std::string base(200, 'x');
  std::int64_t i = 0;
  for (auto _ : state) {
    auto id = r.identity(spec_of(base + std::to_string(i++)));
    TextPaint paint;
    paint.runs.resize(1);
    auto shape = std::make_shared<TextShape>(TextShapeKey::make(*id, std::move(paint)), id);
    r.trim(656 + id->utf8_bytes + 8 + 32 * id->utf16_count);
    TextEntryKey key = shape->key;
    r.admit(key, shape);
    r.trim(0, &key);
  }
  state.counters["entries"] = static_cast<double>(r.entry_count());
  state.counters["bytes"] = static_cast<double>(r.owned_budget() + r.opaque_budget());
}
BENCHMARK(BM_UniqueTextChurn);

}  // namespace
