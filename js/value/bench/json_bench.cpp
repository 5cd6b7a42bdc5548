// The JSON reader on a 1 MB snapshot-like document, beside RapidJSON's DOM
// parse of the same bytes.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <random>
#include <string>

#include "js/value/decode.h"
#include "js/value/json.h"

namespace {

// Records like those of a persisted snapshot: ids, titles, timestamps,
// flags, nested lists of segments with floats, and some escaped text.
std::string snapshot_document() {
  std::mt19937_64 rng(7);
  std::string doc = "{\"version\": 3, \"meetings\": [";
  std::size_t i = 0;
  while (doc.size() < 1'000'000) {
    if (i != 0) doc += ",";
    doc += "{\"id\": \"m-" + std::to_string(rng() % 1000000) +
           "\", \"title\": \"Weekly sync number " + std::to_string(i) +
           "\", \"started_at\": " + std::to_string(1700000000000 + rng() % 100000000) +
           ", \"archived\": " + (rng() % 2 ? "true" : "false") +
           ", \"notes\": null, \"segments\": [";
    for (int s = 0; s < 8; ++s) {
      if (s != 0) doc += ",";
      doc += "{\"speaker\": " + std::to_string(rng() % 6) +
             ", \"start\": " + std::to_string((rng() % 100000) / 100.0) +
             ", \"end\": " + std::to_string((rng() % 100000) / 100.0) + ", \"confidence\": 0." +
             std::to_string(rng() % 1000) +
             ", \"text\": \"so we agreed to \\\"ship\\\" it on Monday\\n\"}";
    }
    doc += "], \"tags\": [\"work\", \"planning\", \"q" + std::to_string(rng() % 4 + 1) + "\"]}";
    ++i;
  }
  doc += "]}";
  return doc;
}

const std::string& document() {
  static const std::string doc = snapshot_document();
  return doc;
}

void BM_ParseJsonText(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = js_value::parse_json_text(doc);
    if (!v) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseJsonText)->Unit(benchmark::kMicrosecond);

js_value::ValueShape snapshot_shape() {
  using S = js_value::ValueShape;
  std::vector<js_value::ShapeField> segment;
  segment.push_back(js_value::shape_field("speaker", S::number()));
  segment.push_back(js_value::shape_field("start", S::number()));
  segment.push_back(js_value::shape_field("end", S::number()));
  segment.push_back(js_value::shape_field("confidence", S::number()));
  segment.push_back(js_value::shape_field("text", S::str()));
  std::vector<js_value::ShapeField> meeting;
  meeting.push_back(js_value::shape_field("id", S::str()));
  meeting.push_back(js_value::shape_field("title", S::str()));
  meeting.push_back(js_value::shape_field("started_at", S::number()));
  meeting.push_back(js_value::shape_field("archived", S::boolean()));
  meeting.push_back(js_value::shape_field("notes", S::option(S::str())));
  meeting.push_back(js_value::shape_field("segments", S::list(S::record(std::move(segment)))));
  meeting.push_back(js_value::shape_field("tags", S::list(S::str())));
  std::vector<js_value::ShapeField> root;
  root.push_back(js_value::shape_field("version", S::number()));
  root.push_back(js_value::shape_field("meetings", S::list(S::record(std::move(meeting)))));
  return S::record(std::move(root));
}

void BM_ValueFromJsonText(benchmark::State& state) {
  const std::string& doc = document();
  const js_value::ValueShape shape = snapshot_shape();
  for (auto _ : state) {
    auto v = js_value::value_from_json_text(doc, shape);
    if (v.index() != 1 || !std::get<1>(v)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ValueFromJsonText)->Unit(benchmark::kMicrosecond);

void BM_RapidJsonDom(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(doc.data(), doc.size());
    if (d.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_RapidJsonDom)->Unit(benchmark::kMicrosecond);

}  // namespace
