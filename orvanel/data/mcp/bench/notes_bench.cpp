// Notes library and MCP core over a synthetic data directory: 2,000 meetings
// of 300 transcript lines, 200 dictations and 300 voice commands; beside the
// search, SQLite FTS5 with bm25 over the same meetings.
//
//   build/release/orvanel/data/orvanel_data_bench
//
// The directory is generated once under the system's temporary folder and
// reused by later runs.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <optional>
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
#include "orvanel/data/records/records_io.h"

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

// A vocabulary of 5,000 words: function words first (most frequent), then
// made-up words, with the topic words of the queries placed at ranks 300 and
// on, so that each of them shows up in a few percent of the chunks, as a
// topic does in real meetings. Words drawn near the front (the function words
// and the made-up words of ranks 10 and on) come up in every meeting.
std::vector<std::string> vocabulary(std::mt19937& rng) {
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
  return words;
}

// The same vocabulary, for choosing query words.
const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    std::mt19937 rng(42);
    return vocabulary(rng);
  }();
  return words;
}

// A word in a few hundred lines of the whole library, and two words that
// are in every meeting (the shape users with many meetings meet).
const std::string& rare_word() {
  return vocabulary()[4000];
}
const std::string& two_common_words() {
  static const std::string q = vocabulary()[10] + " " + vocabulary()[11];
  return q;
}

// Writes the synthetic data directory unless it is already complete.
void generate() {
  std::filesystem::path dir = data_dir();
  if (std::filesystem::exists(dir / "complete")) return;
  std::filesystem::create_directories(dir / "Meetings");
  std::filesystem::create_directories(dir / "Actions" / "Proposed");
  std::mt19937 rng(42);
  const std::vector<std::string> words = vocabulary(rng);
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
    std::optional<notes::NotesLibrary> library(std::in_place, data_dir());
    check_answer(handle_json_value(call("search_notes", search_args(mode)), *library, actions),
                 state);
    // Freeing the library is no part of the first search.
    state.PauseTiming();
    library.reset();
    state.ResumeTiming();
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
  std::size_t found = 0;
  for (auto _ : state) {
    auto hits = notes::Ranker::rank(*docs, terms, query, &index);
    found = hits.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["meetings"] = static_cast<double>(found);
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

// The anchor: SQLite FTS5 over the same meetings, one row per title, notes
// and transcript line, ranked with bm25 and gathered by meeting. The database
// is made once beside the data directory.
std::filesystem::path fts_path() {
  return std::filesystem::temp_directory_path() / "orvanel-bench-data-v3-fts5.db";
}

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    sqlite3_free(error);
    std::abort();
  }
}

void generate_fts() {
  generate();
  std::filesystem::path done = fts_path().string() + ".complete";
  if (std::filesystem::exists(done)) return;
  std::filesystem::remove(fts_path());
  sqlite3* db = nullptr;
  if (sqlite3_open(fts_path().c_str(), &db) != SQLITE_OK) std::abort();
  exec(db, "CREATE VIRTUAL TABLE notes USING fts5(meeting UNINDEXED, text)");
  exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO notes(meeting, text) VALUES (?1, ?2)", -1, &insert, nullptr);
  auto add = [&](const std::string& meeting, const std::string& text) {
    sqlite3_bind_text(insert, 1, meeting.data(), static_cast<int>(meeting.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  };
  for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "Meetings")) {
    auto bytes = records::read_data_file(entry.path());
    if (!bytes) continue;
    auto meeting = records::parse_meeting_json(*bytes);
    if (!meeting) continue;
    const std::string id = meeting->id.as_upper_string();
    add(id, meeting->title);
    if (meeting->summary) add(id, *meeting->summary);
    for (const records::Line& line : meeting->lines)
      add(id, line.text);
  }
  sqlite3_finalize(insert);
  exec(db, "COMMIT");
  sqlite3_close(db);
  base::write_file_atomic(done, "");
}

// The best ten rows for an FTS5 query (its own ranking, as FTS5 is used),
// or with `grouped` the best ten meetings (every matching row scored, as our
// search does); the count of rows read.
int fts_query(sqlite3* db, const std::string& match, bool grouped = false) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     grouped ? "WITH m AS MATERIALIZED (SELECT meeting, bm25(notes) AS s FROM notes "
                               "WHERE notes MATCH ?1) "
                               "SELECT meeting, min(s) AS b FROM m GROUP BY meeting ORDER BY b "
                               "LIMIT 10"
                             : "SELECT meeting, bm25(notes) FROM notes WHERE notes MATCH ?1 "
                               "ORDER BY rank LIMIT 10",
                     -1, &st, nullptr);
  sqlite3_bind_text(st, 1, match.data(), static_cast<int>(match.size()), SQLITE_STATIC);
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    ++rows;
  sqlite3_finalize(st);
  return rows;
}

std::string fts_or(const std::string& query) {
  std::string out;
  for (char c : query)
    out += c == ' ' ? std::string(" OR ") : std::string(1, c);
  return out;
}

void BM_Fts5Cold(benchmark::State& state) {
  generate_fts();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(fts_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (fts_query(db, "budget OR forecast OR review") == 0) state.SkipWithError("no rows");
    sqlite3_close(db);
  }
}

void BM_Fts5Warm(benchmark::State& state, int which, bool grouped) {
  generate_fts();
  sqlite3* db = nullptr;
  sqlite3_open_v2(fts_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const std::string match = which == 0 ? rare_word() : fts_or(two_common_words());
  fts_query(db, match, grouped);
  for (auto _ : state) {
    if (fts_query(db, match, grouped) == 0) state.SkipWithError("no rows");
  }
  sqlite3_close(db);
}

// Our side of the same queries, warm, through the whole tool call.
void BM_SearchNotesWarmQuery(benchmark::State& state, int which) {
  generate();
  std::filesystem::path actions = data_dir() / "Actions";
  notes::NotesLibrary library(data_dir());
  const std::string& query = which == 0 ? rare_word() : two_common_words();
  for (int i = 0; i < 2; ++i)
    handle_json_value(call("search_notes", search_args("lexical", query)), library, actions);
  for (auto _ : state) {
    check_answer(
        handle_json_value(call("search_notes", search_args("lexical", query)), library, actions),
        state);
  }
}

std::uint64_t resident_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long long size = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%llu %llu", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The memory a loaded library keeps, beside the size of the meetings' JSON.
// Runs first, in a process that has loaded nothing else yet.
void BM_LibraryResident(benchmark::State& state) {
  generate();
  std::uint64_t json_bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "Meetings"))
    json_bytes += entry.file_size();
  std::filesystem::path actions = data_dir() / "Actions";
  double kept = 0;
  double live = 0;
  for (auto _ : state) {
    const std::uint64_t before = resident_bytes();
    const std::size_t heap_before = ::mallinfo2().uordblks;
    notes::NotesLibrary library(data_dir());
    check_answer(handle_json_value(call("search_notes", search_args("lexical")), library, actions),
                 state);
    check_answer(handle_json_value(call("search_notes", search_args("lexical")), library, actions),
                 state);
    kept = static_cast<double>(resident_bytes() - before);
    live = static_cast<double>(::mallinfo2().uordblks - heap_before);
  }
  state.counters["resident_MB"] = kept / 1e6;
  state.counters["json_MB"] = static_cast<double>(json_bytes) / 1e6;
  state.counters["ratio"] = kept / static_cast<double>(json_bytes);
  // What the library holds in the heap (the main arena), beside what the
  // process keeps resident.
  state.counters["heap_MB"] = live / 1e6;
}

BENCHMARK(BM_LibraryResident)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Fts5Cold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Fts5Warm, rare_word, 0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Fts5Warm, two_common_words_or, 1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Fts5Warm, rare_word_by_meeting, 0, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Fts5Warm, two_common_words_or_by_meeting, 1, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchNotesWarmQuery, rare_word, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchNotesWarmQuery, two_common_words, 1)->Unit(benchmark::kMicrosecond);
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
BENCHMARK_CAPTURE(BM_RankWarm, rare_word, rare_word())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RankWarm, two_common_words, two_common_words())
    ->Unit(benchmark::kMillisecond);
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
