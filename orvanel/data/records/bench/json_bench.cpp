// Reading and writing the data files and JSON-RPC lines: the cost under a
// cold notes refresh (one meeting file of 300 lines) and under the standard
// input loop (one short request line).

#include <benchmark/benchmark.h>

#include "orvanel/data/json/json.h"
#include "orvanel/data/records/folding.h"
#include "orvanel/data/records/records.h"

namespace orvanel::records {
namespace {

Meeting synthetic_meeting(int lines) {
  Meeting m;
  m.id = UpperUuid::random_v4();
  m.title = "Weekly planning with the design team";
  m.platform = "Zoom";
  m.started_at = CfDate{795198600.0};
  m.ended_at = CfDate{795202200.0};
  m.participants = std::vector<std::string>{"Ann", "Bob", "Chloé"};
  m.summary = "# Notes\n\n- [ ] Ann: send the deck\n- [x] Bob: book the room\n";
  for (int i = 0; i < lines; ++i)
    m.lines.push_back(Line{
        i % 2 ? Speaker::Me : Speaker::Others, i * 7.5,
        "We should look again at the onboarding flow before the release, and check the numbers.",
        i % 3 ? std::optional<std::string>("Ann") : std::nullopt});
  return m;
}

void BM_ParseMeetingFile(benchmark::State& state) {
  std::string text = *encode_meeting_json(synthetic_meeting(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto m = parse_meeting_json(text);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMeetingFile)->Arg(300);

void BM_EncodeMeetingFile(benchmark::State& state) {
  Meeting m = synthetic_meeting(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto text = encode_meeting_json(m);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EncodeMeetingFile)->Arg(300);

void BM_RequestLineRoundTrip(benchmark::State& state) {
  const std::string line = R"({"jsonrpc":"2.0","id":17,"method":"ping","params":{}})";
  for (auto _ : state) {
    auto v = json::parse(line);
    json::Object answer{
        {"jsonrpc", "2.0"}, {"id", v->as_object().at("id")}, {"result", json::Object{}}};
    std::string out = json::to_string(json::Value(std::move(answer)));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RequestLineRoundTrip);

void BM_FoldText(benchmark::State& state) {
  const std::string ascii =
      "We should look again at the Onboarding Flow before the release, and check the numbers.";
  const std::string accented =
      "Chlo\xC3\xA9 wants the d\xC3\xA9j\xC3\xA0 vu caf\xC3\xA9 numbers before \xC3\x9C"
      "bermorgen.";
  const std::string& text = state.range(0) ? accented : ascii;
  for (auto _ : state) {
    std::string folded = fold_unicode(text);
    benchmark::DoNotOptimize(folded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FoldText)->Arg(0)->Arg(1);

}  // namespace
}  // namespace orvanel::records
