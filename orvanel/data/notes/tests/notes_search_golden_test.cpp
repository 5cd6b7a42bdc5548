// Pins the answers of the notes search (order, scores, snippets, paging) for
// a set of queries over a generated library, so that work on the speed of
// ranking cannot change what users get. The golden file was written by the
// ranker before any speed work; ORV_WRITE_GOLDEN=1 rewrites it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/atomic_file.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::notes {
namespace {

using testing::DataDir;
using testing::numbered_id;

// A small vocabulary, so that words meet in phrases, with accents, stems,
// apostrophes and a Japanese run among them.
const char* const kWords[] = {
    "budget", "review",  "forecast", "the",   "we",          "and",     "plan",    "plans",
    "launch", "café",    "Café",     "menu",  "users'",      "data",    "it's",    "team",
    "hiring", "release", "next",     "week",  "東京タワー",  "design",  "budgets", "of",
    "a",      "to",      "Résumé",   "glass", "forecasting", "roadmap", "Q3",      "2024"};
const char* const kNames[] = {"Anna Lima", "Ben Okafor", "Chloé Martin", "Dev Patel"};

std::string sentence(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += rng() % 9 == 0 ? ", " : " ";
    // Squared, so that the first words come up more often.
    std::size_t count = std::size(kWords);
    std::size_t at = static_cast<std::size_t>(rng() % count) * (rng() % count) / count;
    s += kWords[at];
  }
  return s;
}

void write_corpus(DataDir& dir) {
  std::mt19937 rng(7);
  for (int m = 0; m < 80; ++m) {
    records::Meeting meeting =
        testing::meeting(numbered_id(m), sentence(rng, 1 + static_cast<int>(rng() % 4)),
                         // Pairs of meetings share a start time.
                         700'000'000.0 + (m / 2) * 3600.0);
    meeting.participants = std::vector<std::string>{kNames[m % 4], kNames[(m + 1) % 4]};
    if (m % 3 != 0) {
      meeting.summary = "# Notes\n\n- " + sentence(rng, 10) + "\n- " + sentence(rng, 6) +
                        "\n\n- [ ] " + kNames[m % 4] + ": " + sentence(rng, 5) + "\n- [x] " +
                        sentence(rng, 4);
    }
    int lines = 5 + static_cast<int>(rng() % 40);
    for (int l = 0; l < lines; ++l) {
      std::optional<std::string> name;
      if (l % 3 == 0) name = kNames[(m + l) % 4];
      meeting.lines.push_back(records::Line{l % 2 ? records::Speaker::Me : records::Speaker::Others,
                                            l * 97.3 - 5,
                                            sentence(rng, 3 + static_cast<int>(rng() % 14)), name});
    }
    dir.write(meeting);
  }
}

// Every text English; a text's vector counts its bytes by their value
// modulo 8, so that similar texts are near.
class CountingServices final : public testing::EnglishServices {
 public:
  std::optional<std::vector<double>> sentence_embedding_vector(std::string_view,
                                                               std::string_view text) override {
    std::vector<double> v(8, 0);
    for (unsigned char c : text)
      v[c % 8] += 1;
    return v;
  }
  std::string describe() const override { return "counting"; }
};

std::string describe(const Page<SearchHit>& page) {
  std::string out = "total " + std::to_string(page.total) + " offset " +
                    std::to_string(page.offset) + " next " +
                    (page.next_offset ? std::to_string(*page.next_offset) : "-") + " semantic " +
                    page.semantic.value_or("-") + "\n";
  for (const SearchHit& hit : page.items) {
    out += "  " + hit.meeting.id + " " + hit.match + " " + hit.meeting.title + "\n";
    for (const Snippet& s : hit.snippets) {
      out += "    " + std::string(name_of(s.field)) + " " +
             (s.line ? std::to_string(*s.line) : "-") + " " + s.at.value_or("-") + " " + s.text +
             "\n";
    }
  }
  return out;
}

TEST(NotesSearchGolden, AnswersStayTheSame) {
  DataDir dir;
  write_corpus(dir);
  CountingServices services;
  NotesLibrary library(dir.path(), services);

  struct Case {
    std::string query;
    std::optional<std::int64_t> limit, offset;
    std::optional<std::string> participant;
    SearchMode mode = SearchMode::lexical;
  };
  const Case cases[] = {
      {"budget", {}, {}, {}},
      {"budget", 50, {}, {}},
      {"budget", 5, 12, {}},
      {"budget review", 50, {}, {}},
      {"review budget", 50, {}, {}},
      {"budget forecast review", 50, {}, {}},
      {"the budget of", 50, {}, {}},
      {"forecast forecast", {}, {}, {}},
      {"plans", 50, {}, {}},
      {"CAFÉ menu", 50, {}, {}},
      {"users data", {}, {}, {}},
      {"it's", {}, {}, {}},
      {"東京", {}, {}, {}},
      {"タワー design", {}, {}, {}},
      {"anna", {}, {}, {}},
      {"chloe martin", {}, 3, {}},
      {"Q3 2024 roadmap", 50, {}, {}},
      {"tokyo tower", {}, {}, {}},
      {"budget review", 50, {}, "Anna"},
      {"design release", {}, 4, "Ben"},
      {"budget review", {}, {}, {}, SearchMode::hybrid},
      {"tokyo tower", {}, {}, {}, SearchMode::hybrid},
      {"glass roadmap", 50, {}, {}, SearchMode::hybrid},
      {"menu", {}, {}, "Dev", SearchMode::hybrid},
  };
  std::string actual;
  for (const Case& c : cases) {
    ToolArguments args;
    args.query = c.query;
    args.mode = c.mode;
    args.limit = c.limit;
    args.offset = c.offset;
    args.participant = c.participant;
    auto page = library.search(args);
    ASSERT_TRUE(page) << page.error();
    actual += "query " + c.query + (c.participant ? " participant " + *c.participant : "") +
              (c.mode == SearchMode::hybrid ? " hybrid" : "") + "\n";
    actual += describe(*page);
  }
  // The lexical scores themselves, to the last bit.
  auto docs = library.refresh();
  ASSERT_TRUE(docs);
  for (std::string_view query : {"budget", "budget forecast review", "plan launch next week"}) {
    actual += "scores " + std::string(query) + "\n";
    for (const RankHit& hit : Ranker::rank(*docs, Terms::query(query), query)) {
      char score[40];
      std::snprintf(score, sizeof score, "%.17g", hit.score);
      actual +=
          "  " + hit.document->id_text + " " + score + " " + std::to_string(hit.chunk_count) + "\n";
    }
  }

  const char* golden_path = ORV_TEST_DIR "/golden/notes_search.txt";
  if (const char* write = std::getenv("ORV_WRITE_GOLDEN"); write && *write == '1') {
    ASSERT_TRUE(base::write_file_atomic(golden_path, actual));
  }
  auto golden = base::read_file(golden_path);
  ASSERT_TRUE(golden);
  EXPECT_EQ(actual, *golden);
}

}  // namespace
}  // namespace orvanel::notes
