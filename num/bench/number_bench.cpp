// Float text beside std::to_chars, decimal reading beside std::from_chars.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "num/decimal.h"
#include "num/float_text.h"
#include "num/js_number.h"

namespace {

// Everyday magnitudes (0 = 1e-6 .. 1e15), or any bit pattern (1).
const std::vector<double>& sample(int kind) {
  static std::vector<double> everyday, any;
  if (everyday.empty()) {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> e(-6, 15);
    while (everyday.size() < 4096)
      everyday.push_back(std::pow(10.0, e(rng)));
    while (any.size() < 4096) {
      double x = std::bit_cast<double>(rng());
      if (std::isfinite(x)) any.push_back(x);
    }
  }
  return kind == 0 ? everyday : any;
}

void BM_FloatTextPlain(benchmark::State& state) {
  const auto& xs = sample(static_cast<int>(state.range(0)));
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    num::fmt_f64_shortest(out, xs[i++ & 4095]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FloatTextPlain)->Arg(0)->Arg(1);

void BM_FloatTextDebug(benchmark::State& state) {
  const auto& xs = sample(static_cast<int>(state.range(0)));
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    num::fmt_f64_debug(out, xs[i++ & 4095]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FloatTextDebug)->Arg(0)->Arg(1);

void BM_JsNumber(benchmark::State& state) {
  const auto& xs = sample(static_cast<int>(state.range(0)));
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    num::push_js_number(out, xs[i++ & 4095]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_JsNumber)->Arg(0)->Arg(1);

void BM_StdToChars(benchmark::State& state) {
  const auto& xs = sample(static_cast<int>(state.range(0)));
  char buf[400];
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = std::to_chars(buf, buf + sizeof buf, xs[i++ & 4095]);
    benchmark::DoNotOptimize(r.ptr);
  }
}
BENCHMARK(BM_StdToChars)->Arg(0)->Arg(1);

const std::vector<std::string>& texts(int kind) {
  static std::vector<std::string> t[2];
  if (t[kind].empty()) {
    char buf[64];
    for (double x : sample(kind)) {
      auto r = std::to_chars(buf, buf + sizeof buf, x);
      t[kind].emplace_back(buf, r.ptr);
    }
  }
  return t[kind];
}

void BM_ParseDecimal(benchmark::State& state) {
  const auto& ts = texts(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = num::parse_decimal(ts[i++ & 4095], num::kDoubleFormat);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ParseDecimal)->Arg(0)->Arg(1);

void BM_StdFromChars(benchmark::State& state) {
  const auto& ts = texts(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& s = ts[i++ & 4095];
    double v;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_StdFromChars)->Arg(0)->Arg(1);

}  // namespace
