// Decoding costs of runtime replies: a binary batch frame of 1,000 and 10,000
// operations beside a memcpy of the same bytes, a JSON envelope beside
// RapidJSON's DOM over the same text, and one owner-thread round trip made
// from another thread.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstring>
#include <string>
#include <vector>

#include "front/core/batch.h"
#include "front/core/owner.h"
#include "front/testing/batch_encoder.h"

namespace {

using namespace front::core;

// A turn's typical mix: frames and presentation values dominate, with
// creations, props, children lists and removals among them.
Batch sample_batch(int n) {
  Batch b;
  b.timers = true;
  b.ops.reserve(static_cast<std::size_t>(n));
  SharedMap style(ValueMap{{"background_color", BatchValue(ValueList{10.0, 20.0, 30.0, 255.0})},
                           {"border_radius_top_left", BatchValue(4.0)},
                           {"opacity", BatchValue(0.5)}});
  for (int i = 0; i < n; ++i) {
    auto id = static_cast<std::uint32_t>(i + 1);
    BatchOp op;
    switch (i % 8) {
      case 0:
      case 1:
      case 2:
        op = BatchOp(OpKind::frame, id);
        op.x = i;
        op.y = i * 2;
        op.w = 100;
        op.h = 20;
        break;
      case 3:
        op = BatchOp(OpKind::present, id);
        op.property = "opacity";
        op.x = 0.5;
        break;
      case 4:
        op = BatchOp(OpKind::create, id);
        op.kind = "text";
        op.style = style;
        op.props = {{"text", "label " + std::to_string(i)}};
        op.handlers = {"press"};
        break;
      case 5:
        op = BatchOp(OpKind::props, id);
        op.props = {{"value", std::to_string(i)}};
        break;
      case 6:
        op = BatchOp(OpKind::children, id);
        op.ids = {id + 1, id + 2, id + 3};
        break;
      default:
        op = BatchOp(OpKind::destroy, id);
        break;
    }
    b.ops.push_back(std::move(op));
  }
  return b;
}

void BM_DecodeFrame(benchmark::State& state) {
  auto bytes = front::testing::frame(sample_batch(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    Batch b = Batch::decode(bytes);
    benchmark::DoNotOptimize(b.ops.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeFrame)->Arg(1000)->Arg(10000);

void BM_MemcpyFrame(benchmark::State& state) {
  auto bytes = front::testing::frame(sample_batch(static_cast<int>(state.range(0))));
  std::vector<std::uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemcpyFrame)->Arg(1000)->Arg(10000);

void BM_DecodeEnvelope(benchmark::State& state) {
  std::string json = front::testing::envelope_json(sample_batch(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    Batch b = Batch::decode({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    benchmark::DoNotOptimize(b.ops.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_DecodeEnvelope)->Arg(1000)->Arg(10000);

void BM_RapidJsonDomEnvelope(benchmark::State& state) {
  std::string json = front::testing::envelope_json(sample_batch(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    benchmark::DoNotOptimize(d.IsObject());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_RapidJsonDomEnvelope)->Arg(1000)->Arg(10000);

void BM_OwnerRoundTrip(benchmark::State& state) {
  auto& owner = Owner::shared();
  int n = 0;
  for (auto _ : state) {
    owner.perform_void([&] { ++n; });
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_OwnerRoundTrip);

}  // namespace
