// Line breaking throughput beside ICU's line break iterator on the same text,
// and the walker and flow on a long paragraph.

#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <string>

#include "textflow/flow.h"
#include "textflow/linebreak.h"
#include "textflow/walker.h"

namespace {

std::string sample(bool cjk) {
  const std::string english =
      "The quick brown fox jumps over the lazy dog; e-mail (x@y.z) costs $3.50, "
      "or 12.5% more\xC2\xA0than last year \xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D text. ";
  const std::string chinese =
      "\xE4\xBB\x8A\xE5\xA4\xA9\xE5\xA4\xA9\xE6\xB0\x94\xE5\xBE\x88\xE5\xA5\xBD\xE3\x80\x82"
      "\xE6\x88\x91\xE4\xBB\xAC\xE5\x8E\xBB\xE5\x85\xAC\xE5\x9B\xAD\xEF\xBC\x8C\xE3\x80\x8C"
      "\xE6\x95\xA3\xE6\xAD\xA5\xE3\x80\x8D\xE5\x90\xA7\xE3\x80\x82";
  std::string out;
  while (out.size() < (1u << 20)) out += cjk ? chinese : english;
  return out;
}

void Ours(benchmark::State& state, bool cjk) {
  const std::string text = sample(cjk);
  for (auto _ : state) {
    auto breaks = textflow::break_opportunities(text, {}, false);
    benchmark::DoNotOptimize(breaks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Icu(benchmark::State& state, bool cjk) {
  const std::string text = sample(cjk);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU line breaker unavailable");
    return;
  }
  for (auto _ : state) {
    it->setText(ut, status);
    std::size_t count = 0;
    for (auto p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
    benchmark::DoNotOptimize(count);
  }
  utext_close(ut);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

float per_byte(void*, std::uint64_t a, std::uint64_t b) { return 7.0f * static_cast<float>(b - a); }

void WalkAndFlow(benchmark::State& state) {
  std::string text = sample(false).substr(0, 64 * 1024);
  const std::vector<textflow::ExclusionShape> shapes = {
      textflow::ExclusionShape{textflow::shape::Circle{200, 300, 120}},
      textflow::ExclusionShape{textflow::shape::RoundRect{500, 1000, 150, 400, 20}}};
  std::vector<textflow::LineFragment> out;
  for (auto _ : state) {
    auto walk = textflow::prepare_walk(text, textflow::walk_options(5, 0, 0), {}, nullptr, per_byte);
    auto outcome = textflow::flow_lines(*walk, shapes, {640, 18, 64, 0, false}, out);
    benchmark::DoNotOptimize(outcome);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(Ours, Latin, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Icu, Latin, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, Chinese, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Icu, Chinese, true)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkAndFlow)->Unit(benchmark::kMillisecond);

}  // namespace
