// The whole UI snapshot for a large library: 2,000 meetings with five action
// items each (10,000 items), 500 dictations; and one action's round trip.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "orvanel/data/store/actions.h"
#include "orvanel/data/store/snapshot.h"

namespace orvanel::store {
namespace {

constexpr double kClockMs = 1773502200000.0;
constexpr double kNow = kClockMs / 1000.0 - records::kCfEpochOffset;

records::UpperUuid numbered(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "4F1A2B3C-0000-4000-8000-%012d", n);
  return *records::UpperUuid::parse(text);
}

OrvanelStore large_store() {
  OrvanelStore s = OrvanelStore::make(false);
  for (int i = 0; i < 2000; ++i) {
    records::Meeting m;
    m.id = numbered(i);
    m.title = "Weekly sync " + std::to_string(i);
    m.platform = i % 2 ? "Zoom" : "Google Meet";
    m.started_at = records::CfDate{kNow - 3600.0 * i};
    m.ended_at = records::CfDate{m.started_at.seconds + 1800};
    m.participants = std::vector<std::string>{"Ana", "Ben", "Chris"};
    m.folder = i % 3 ? std::optional<std::string>("Team " + std::to_string(i % 7)) : std::nullopt;
    m.starred = i % 10 == 0;
    for (int l = 0; l < 6; ++l)
      m.lines.push_back(records::Line{l % 2 ? records::Speaker::Me : records::Speaker::Others, 30.0 * l,
                                      "We talked about the roadmap and the next release date.",
                                      l % 2 ? std::nullopt : std::optional<std::string>("Ana")});
    std::string notes = "# " + m.title + "\n## Summary\nThe team agreed on the plan. More next week.\n## Action items\n";
    const char* owners[] = {"Me", "Ana", "Ben", "Me", ""};
    for (int t = 0; t < 5; ++t)
      notes += std::string(t == 2 ? "- [x] " : "- [ ] ") + (owners[t][0] ? std::string(owners[t]) + ": " : "") +
               "Follow up on item " + std::to_string(t) + "\n";
    m.summary = notes;
    s.meetings.push_back(std::move(m));
  }
  for (int i = 0; i < 500; ++i) {
    records::HistoryEntry h;
    h.id = numbered(100000 + i);
    h.date = records::CfDate{kNow - 60.0 * i};
    h.app = "Slack";
    h.raw = "this is a dictated sentence number " + std::to_string(i);
    s.history.push_back(std::move(h));
  }
  return s;
}

void BM_WholeSnapshot(benchmark::State& state) {
  OrvanelStore s = large_store();
  SnapshotEnv env;
  env.summary_cli_found = [](std::string_view) { return true; };
  env.permissions = [] { return PermissionCache{true, true, true}; };
  for (auto _ : state) {
    AppSnapshot a = build_ui_snapshot(s, kClockMs, env);
    benchmark::DoNotOptimize(a.meetings.data());
  }
}
BENCHMARK(BM_WholeSnapshot)->Unit(benchmark::kMillisecond);

void BM_WholeSnapshotAsJson(benchmark::State& state) {
  OrvanelStore s = large_store();
  SnapshotEnv env;
  env.summary_cli_found = [](std::string_view) { return true; };
  env.permissions = [] { return PermissionCache{true, true, true}; };
  for (auto _ : state) {
    std::string text = to_json(build_ui_snapshot(s, kClockMs, env));
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_WholeSnapshotAsJson)->Unit(benchmark::kMillisecond);

// One action on the large store (memory only): flip a star and back.
void BM_ActionRoundTrip(benchmark::State& state) {
  OrvanelStore s = large_store();
  const std::string id = numbered(1500).as_upper_string();
  for (auto _ : state) {
    ActionReply r = route_action(s, "toggle_star", id, "", "", kClockMs);
    benchmark::DoNotOptimize(r.value.data());
  }
}
BENCHMARK(BM_ActionRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvanel::store
