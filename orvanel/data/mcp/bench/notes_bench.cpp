// Notes library and MCP core over a synthetic data directory: 2,000 meetings
// of 300 transcript lines, 200 dictations and 300 voice commands.
//
//   build/release/orvanel/data/orvanel_data_bench
//
// The directory is generated once under the system's temporary folder and
// reused by later runs.

#include <fcntl.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/mcp/mcp_rpc.h"
#include "orvanel/data/mcp/mcp_stdio.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/notes/notes_terms.h"
#include "orvanel/data/records/records.h"

namespace orvanel::mcp {
namespace {

constexpr int kMeetings = 2000;
constexpr int kLinesPerMeeting = 300;
constexpr int kDictations = 200;
constexpr int kVoiceCommands = 300;

std::filesystem::path data_dir() {
  return std::filesystem::temp_directory_path() / "orvanel-bench-data-v3";
}

// Distinct ids that differ from their first digit on, as random ones do.
records::UpperUuid id_of(int n) {
  char text[37];
  auto mixed = static_cast<unsigned>(static_cast<std::uint64_t>(n + 1) * 2654435761u);
  std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012d", mixed, n);
  return *records::UpperUuid::parse(text);
}

// Writes the synthetic data directory unless it is already complete.
void generate() {
  std::filesystem::path dir = data_dir();
  if (std::filesystem::exists(dir / "complete")) return;
  std::filesystem::create_directories(dir / "Meetings");
  std::filesystem::create_directories(dir / "Actions" / "Proposed");
  std::mt19937 rng(42);
  // A vocabulary of 5,000 words: function words first (most frequent), then
  // made-up words, with the topic words of the queries placed at ranks 300 and
  // on, so that each of them shows up in a few percent of the chunks, as a
  // topic does in real meetings.
  std::vector<std::string> words = {"the", "we", "and", "to", "a", "of", "is", "that", "it", "for"};
  std::uniform_int_distribution<int> letter('a', 'z');
  while (words.size() < 5000) {
    if (words.size() == 300) {
      for (const char* w : {"budget", "review", "launch", "customer", "plan", "team", "next",
                            "week", "design", "release", "forecast", "hiring"}) {
        words.emplace_back(w);
      }
    }
    std::string w;
    int len = 3 + static_cast<int>(rng() % 7);
    for (int i = 0; i < len; ++i)
      w.push_back(static_cast<char>(letter(rng)));
    words.push_back(w);
  }
  // Zipf-like: small indices (the common words) come up far more often.
  auto word = [&] {
    double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return words[static_cast<std::size_t>(std::pow(u, 3.0) *
                                          static_cast<double>(words.size() - 1))];
  };
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      s += word();
    }
    return s;
  };
  const char* names[] = {"Anna Lima", "Ben Okafor", "Chloé Martin", "Dev Patel", "Eva Novak"};
  for (int m = 0; m < kMeetings; ++m) {
    records::Meeting meeting;
    meeting.id = id_of(m);
    meeting.title = "Meeting " + std::to_string(m) + ": " + sentence(3);
    meeting.platform = m % 3 == 0 ? "Zoom" : "Microsoft Teams";
    meeting.started_at = records::CfDate{790'000'000.0 + m * 3600.0};
    meeting.ended_at = records::CfDate{790'000'000.0 + m * 3600.0 + 2700};
    meeting.participants = std::vector<std::string>{names[m % 5], names[(m + 2) % 5]};
    meeting.summary = "# Notes\n\n- " + sentence(12) + "\n- " + sentence(10) + "\n\n- [ ] " +
                      names[m % 5] + ": " + sentence(6) + "\n- [x] Me: " + sentence(5);
    for (int l = 0; l < kLinesPerMeeting; ++l) {
      meeting.lines.push_back(
          records::Line{l % 2 ? records::Speaker::Me : records::Speaker::Others, l * 7.5,
                        sentence(8 + static_cast<int>(rng() % 10)),
                        l % 2 ? std::nullopt : std::optional<std::string>(names[m % 5])});
    }
    base::write_file_atomic(dir / "Meetings" / (meeting.id.as_upper_string() + ".json"),
                            *records::encode_meeting_json(meeting));
  }
  std::vector<records::HistoryEntry> history;
  for (int d = 0; d < kDictations; ++d) {
    history.push_back(
        records::HistoryEntry{id_of(100000 + d), records::CfDate{790'000'000.0 + d * 600.0},
                              d % 2 ? "Mail" : "Slack", sentence(12), std::nullopt, std::nullopt});
  }
  base::write_file_atomic(dir / "history.json", *records::encode_history_json(history));
  for (int a = 0; a < kVoiceCommands; ++a) {
    std::string name = "Command " + std::to_string(a);
    json::Value action =
        json::Object{{"name", json::Value(name)},
                     {"say", json::Array{json::Value("run command " + std::to_string(a))}},
                     {"steps", json::Array{json::Object{{"open_app", json::Value("Notes")}}}}};
    std::filesystem::path folder = a % 10 == 0 ? dir / "Actions" / "Proposed" : dir / "Actions";
    base::write_file_atomic(folder / ("command-" + std::to_string(a) + ".json"),
                            json::to_pretty_string(action));
  }
  base::write_file_atomic(dir / "complete", "");
}

json::Value call(std::string_view tool, json::Object arguments) {
  return json::Object{{"jsonrpc", json::Value("2.0")},
                      {"id", json::Value(1)},
                      {"method", json::Value("tools/call")},
                      {"params", json::Object{{"name", json::Value(tool)},
                                              {"arguments", json::Value(std::move(arguments))}}}};
}

json::Object search_args(std::string_view mode, std::string_view query = "budget forecast review") {
  return json::Object{{"query", json::Value(query)}, {"mode", json::Value(mode)}};
}

void check_answer(const std::optional<json::Value>& answer, benchmark::State& state) {
  const json::Value* result = answer ? answer->find("result") : nullptr;
  const json::Value* is_error = result ? result->find("isError") : nullptr;
  if (is_error == nullptr || is_error->as_bool()) state.SkipWithError("the tool failed");
}

void BM_SearchNotesCold(benchmark::State& state, std::string_view mode) {
  generate();
  std::filesystem::path actions = data_dir() / "Actions";
  for (auto _ : state) {
    notes::NotesLibrary library(data_dir());
    check_answer(handle_json_value(call("search_notes", search_args(mode)), library, actions),
                 state);
  }
}

void BM_SearchNotesWarm(benchmark::State& state, std::string_view mode) {
  generate();
  std::filesystem::path actions = data_dir() / "Actions";
  notes::NotesLibrary library(data_dir());
  // Two searches: the second makes the term index of an unchanged library.
  for (int i = 0; i < 2; ++i)
    handle_json_value(call("search_notes", search_args(mode)), library, actions);
  std::uint64_t read_before = library.files_read();
  for (auto _ : state) {
    check_answer(handle_json_value(call("search_notes", search_args(mode)), library, actions),
                 state);
  }
  // A warm refresh opens no meeting file.
  state.counters["files_opened"] = static_cast<double>(library.files_read() - read_before);
}

void BM_SearchNotesWarmOneWord(benchmark::State& state) {
  generate();
  std::filesystem::path actions = data_dir() / "Actions";
  notes::NotesLibrary library(data_dir());
  for (int i = 0; i < 2; ++i)
    handle_json_value(call("search_notes", search_args("lexical", "budget")), library, actions);
  for (auto _ : state) {
    check_answer(
        handle_json_value(call("search_notes", search_args("lexical", "budget")), library, actions),
        state);
  }
}

// The parts of a warm search: bringing the cache in step (nothing changed:
// the folder's watch vouches for it), and ranking alone.
void BM_RefreshWarm(benchmark::State& state) {
  generate();
  notes::NotesLibrary library(data_dir());
  (void)library.refresh();
  for (auto _ : state) {
    auto docs = library.refresh();
    benchmark::DoNotOptimize(docs);
  }
}

// A warm refresh after the folder reported a change: the full listing with
// one metadata call per file, as every refresh cost before the folder was
// watched. Touching the folder itself changes no meeting.
void BM_RefreshAfterFolderEvent(benchmark::State& state) {
  generate();
  notes::NotesLibrary library(data_dir());
  (void)library.refresh();
  (void)library.refresh();
  std::filesystem::path meetings = data_dir() / "Meetings";
  for (auto _ : state) {
    ::utimensat(AT_FDCWD, meetings.c_str(), nullptr, 0);
    auto docs = library.refresh();
    benchmark::DoNotOptimize(docs);
  }
}

void BM_RankWarm(benchmark::State& state, std::string_view query) {
  generate();
  notes::NotesLibrary library(data_dir());
  auto docs = library.refresh();
  std::vector<std::string> terms = notes::Terms::query(query);
  // The library-wide term index, as a search over the whole library uses.
  notes::TermIndex index(*docs);
  for (auto _ : state) {
    auto hits = notes::Ranker::rank(*docs, terms, query, &index);
    benchmark::DoNotOptimize(hits);
  }
}

// Making the library-wide term index, as the first search after any change
// of the meetings folder does.
void BM_TermIndexBuild(benchmark::State& state) {
  generate();
  notes::NotesLibrary library(data_dir());
  auto docs = library.refresh();
  for (auto _ : state) {
    notes::TermIndex index(*docs);
    benchmark::DoNotOptimize(index);
  }
}

void BM_ListMeetingsWarm(benchmark::State& state) {
  generate();
  std::filesystem::path actions = data_dir() / "Actions";
  notes::NotesLibrary library(data_dir());
  handle_json_value(call("list_meetings", {}), library, actions);
  for (auto _ : state) {
    check_answer(handle_json_value(call("list_meetings", {}), library, actions), state);
  }
}

// Lines through the whole standard-input loop: read, parse, answer, write.
void BM_StdioLines(benchmark::State& state, std::string_view line) {
  generate();
  constexpr int kLines = 2000;
  std::string input;
  for (int i = 0; i < kLines; ++i)
    (input += line) += '\n';
  std::filesystem::path actions = data_dir() / "Actions";
  notes::NotesLibrary library(data_dir());
  std::FILE* out = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    std::FILE* in = ::fmemopen(input.data(), input.size(), "r");
    run_mcp_stdio_loop(in, out,
                       [&](std::string_view l) { return answer_line(l, library, actions); });
    std::fclose(in);
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK_CAPTURE(BM_SearchNotesCold, lexical, "lexical")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SearchNotesCold, hybrid, "hybrid")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SearchNotesWarm, lexical, "lexical")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", [](const std::vector<double>& v) {
      std::vector<double> s = v;
      std::sort(s.begin(), s.end());
      return s[s.size() / 2];
    });
BENCHMARK_CAPTURE(BM_SearchNotesWarm, hybrid, "hybrid")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNotesWarmOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAfterFolderEvent)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RankWarm, one_word, "budget")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RankWarm, three_words, "budget forecast review")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TermIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListMeetingsWarm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdioLines, ping, R"({"jsonrpc":"2.0","id":1,"method":"ping"})")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdioLines, tools_list, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")
    ->Unit(benchmark::kMillisecond);
// A ping carrying 16 KB of padding: the line's ends are trimmed, not the whole line.
const std::string kLongPing = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" +
                              std::string(16384, 'x') + R"("}})";
BENCHMARK_CAPTURE(BM_StdioLines, long_ping, kLongPing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanel::mcp
