#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/records/folding.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::notes {
namespace {

using testing::DataDir;
using testing::line;
using testing::meeting;
using testing::numbered_id;

// Every text is English; a preview's vector is scripted by its title word.
class FixedServices final : public testing::EnglishServices {
 public:
  std::map<std::string, std::vector<double>> vectors;  // by first word of the text
  std::optional<std::vector<double>> sentence_embedding_vector(std::string_view,
                                                               std::string_view text) override {
    std::string word(text.substr(0, text.find_first_of(" .")));
    auto it = vectors.find(word);
    if (it == vectors.end()) return std::vector<double>{0, 0, 1};
    return it->second;
  }
  std::string describe() const override { return "fixed"; }
};

std::vector<std::string> hit_titles(const Page<SearchHit>& page) {
  std::vector<std::string> out;
  for (const SearchHit& h : page.items)
    out.push_back(h.meeting.title + "/" + h.match);
  return out;
}

TEST(NotesSearch, QueryErrors) {
  DataDir dir;
  NotesLibrary lib(dir.path());
  EXPECT_EQ(lib.search({}).error(), "`query` is required.");
  EXPECT_EQ(lib.search({.query = "  "}).error(), "`query` is required.");
  EXPECT_EQ(lib.search({.query = "?!"}).error(), "`query` has no searchable words.");
  EXPECT_EQ(lib.search({.query = "x", .before = "soon"}).error(),
            "`before` must be a date like 2026-03-14 or 2026-03-14T09:30:00-07:00, not 'soon'.");
}

TEST(NotesSearch, TitleOutranksTranscriptAndLexicalModeIsOff) {
  DataDir dir;
  records::Meeting in_title = meeting(numbered_id(1), "Budget", 1);
  in_title.lines = {line("unrelated words here")};
  records::Meeting in_transcript = meeting(numbered_id(2), "Weekly", 2);
  in_transcript.lines = {line("the budget came up")};
  dir.write(in_title);
  dir.write(in_transcript);
  NotesLibrary lib(dir.path());
  auto page = lib.search({.query = "budget", .mode = SearchMode::lexical});
  ASSERT_TRUE(page);
  EXPECT_EQ(hit_titles(*page), (std::vector<std::string>{"Budget/lexical", "Weekly/lexical"}));
  EXPECT_EQ(page->semantic, "off");
  const Snippet& s = page->items[1].snippets[0];
  EXPECT_EQ(s.field, ChunkField::transcript);
  EXPECT_EQ(s.text, "Others: the budget came up");
  EXPECT_EQ(s.line, 0u);
  EXPECT_EQ(s.at, "00:00");
}

TEST(NotesSearch, RankerScoresBm25WithPhraseCoverageAndFieldWeights) {
  records::Meeting a = meeting(numbered_id(1), "x", 1);
  a.summary = "budget review today";
  records::Meeting b = meeting(numbered_id(2), "y", 2);
  b.summary = "review of the budget";
  std::vector<DocumentRef> docs = {std::make_shared<const NotesDocument>(a),
                                   std::make_shared<const NotesDocument>(b)};
  auto hits = Ranker::rank(docs, {"budget", "review"}, "budget review");
  ASSERT_EQ(hits.size(), 2u);
  // N = 4 chunks, L = 1 + 3 + 1 + 4 = 9; each term is in 2 chunks.
  double avgdl = 9.0 / 4;
  double idf = std::log((4 - 2 + 0.5) / (2 + 0.5) + 1);
  auto term = [&](double dl) { return idf * 1 * 2.2 / (1.2 * (1 - 0.75 + 0.75 * dl / avgdl) + 1); };
  EXPECT_DOUBLE_EQ(hits[0].score, 2 * term(3) * 1.5 * 1.5);  // phrase boost, notes weight
  EXPECT_EQ(hits[0].document->meeting.title, "x");
  EXPECT_DOUBLE_EQ(hits[1].score, 2 * term(4) * 1.5);

  // One of two terms found: the base is multiplied by 0.75.
  auto partial = Ranker::rank(docs, {"today", "absent"}, "today absent");
  ASSERT_EQ(partial.size(), 1u);
  double idf1 = std::log((4 - 1 + 0.5) / (1 + 0.5) + 1);
  double t = idf1 * 2.2 / (1.2 * (1 - 0.75 + 0.75 * 3 / avgdl) + 1);
  EXPECT_DOUBLE_EQ(partial[0].score, t * 1.5 * 0.75);
  EXPECT_TRUE(Ranker::rank({}, {"x"}, "x").empty());
}

TEST(NotesSearch, PhraseBoostMatchesFoldedTextEvenInsideLongerWords) {
  auto score = [](std::string summary) {
    records::Meeting m = meeting(numbered_id(1), "t", 1);
    m.summary = std::move(summary);
    std::vector<DocumentRef> docs = {std::make_shared<const NotesDocument>(m)};
    auto hits =
        Ranker::rank(docs, Terms::query("Budget forecast review"), "Budget forecast review");
    return hits.empty() ? 0.0 : hits[0].score;
  };
  // Same terms and lengths: only the phrase differs.
  double plain = score("review forecast budget zz");
  EXPECT_GT(plain, 0);
  EXPECT_DOUBLE_EQ(score("budget forecast review zz"), plain * 1.5);
  EXPECT_DOUBLE_EQ(score("BUDGET Forecast réview zz"), plain * 1.5);
  // The outer words may be parts of longer ones; the inner one must be whole.
  EXPECT_GT(score("xbudget forecast reviewed"), 0);
  EXPECT_DOUBLE_EQ(score("xbudget forecast reviewed") / score("xbudget reviewed forecast"), 1.5);
}

// The phrase boost, checked at the positions of one term of the query,
// against the plain rule: the folded chunk text holds the folded query.
// Random texts and queries over words that fold, stem, join and split.
TEST(NotesSearch, PhraseBoostAgreesWithASearchOfTheFoldedText) {
  const char* const words[] = {"budget", "Budget", "BUDGETS", "bud",    "get",    "dget",
                               "café",   "Café",   "cafe",    "it's",   "it",     "users'",
                               "東京",   "タワー", "Résumé",  "resume", "straße", "strasse",
                               "e\u0301", "x",    "review",  "reviews"};
  const char* const gaps[] = {" ", " ", " ", ", ", "-", "'", "  ", "\u3000"};
  std::mt19937 rng(11);
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += gaps[rng() % std::size(gaps)];
      s += words[rng() % std::size(words)];
    }
    return s;
  };
  int boosted = 0;
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string query = text(2 + static_cast<int>(rng() % 3));
    // Half the texts are built around the query, glued to the words beside
    // it or not.
    auto body = [&] {
      if (rng() % 2) return text(2 + static_cast<int>(rng() % 10));
      std::string s = text(1 + static_cast<int>(rng() % 4));
      if (rng() % 2) s += gaps[rng() % std::size(gaps)];
      s += query;
      if (rng() % 2) s += gaps[rng() % std::size(gaps)];
      return s + text(1 + static_cast<int>(rng() % 4));
    };
    records::Meeting m = meeting(numbered_id(1), "t", 1);
    m.summary = body();
    m.lines = {line(body())};
    std::vector<std::string> terms = Terms::query(query);
    if (terms.size() < 2 || records::trim_unicode_space(query) != query) continue;
    std::vector<DocumentRef> docs = {std::make_shared<const NotesDocument>(m)};
    TermIndex index(docs);
    const std::string phrase = records::fold_unicode(query);
    // Chunk by chunk, each the only chunk with terms of its document: the
    // same terms under a phrase no text holds give the score without boost.
    for (int as_lines = 0; as_lines < 4; ++as_lines) {
      const std::string& body = as_lines % 2 ? m.lines[0].text : *m.summary;
      records::Meeting one = meeting(numbered_id(2), "t", 1);
      if (as_lines < 2) {
        one.summary = body;
      } else {
        // Transcript lines, which a chunk joins with spaces.
        std::size_t from = 0;
        for (std::size_t at = 0; at <= body.size(); ++at) {
          if (at == body.size() || (body[at] == ' ' && rng() % 2)) {
            one.lines.push_back(line(body.substr(from, at - from)));
            from = at + 1;
          }
        }
      }
      std::vector<DocumentRef> single = {std::make_shared<const NotesDocument>(one)};
      TermIndex single_index(single);
      auto without = Ranker::rank(single, terms, "|");
      if (without.empty()) continue;
      const bool holds = records::fold_unicode(body).find(phrase) != std::string::npos;
      for (const TermIndex* ix : {static_cast<const TermIndex*>(nullptr), static_cast<const TermIndex*>(&single_index)}) {
        auto with = Ranker::rank(single, terms, query, ix);
        ASSERT_EQ(with.size(), 1u);
        EXPECT_DOUBLE_EQ(with[0].score, without[0].score * (holds ? 1.5 : 1.0))
            << "text: " << body << " query: " << query;
      }
      ++checked;
      boosted += holds;
    }
    // The whole document, with and without its index, ranks alike.
    auto a = Ranker::rank(docs, terms, query);
    auto b = Ranker::rank(docs, terms, query, &index);
    ASSERT_EQ(a.size(), b.size());
    if (!a.empty()) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a[0].score), std::bit_cast<std::uint64_t>(b[0].score));
    }
  }
  // The cases cover both answers.
  EXPECT_GT(checked, 2000);
  EXPECT_GT(boosted, 1000);
}

// Places are kept whole; a phrase far into a long chunk (past 64 KB) is still
// found, and one that is not there is not.
TEST(NotesSearch, PhraseFarIntoALongChunk) {
  std::string filler;
  for (int i = 0; i < 20000; ++i)
    filler += "beta ";  // 100,000 bytes
  for (const char* tail : {"Alpha beta Gamma", "alpha gamma beta"}) {
    const bool holds = std::string_view(tail) == "Alpha beta Gamma";
    for (bool as_line : {false, true}) {
      records::Meeting m = meeting(numbered_id(1), "t", 1);
      if (as_line)
        m.lines = {line("x"), line(filler + tail)};
      else
        m.summary = filler + tail;
      std::vector<DocumentRef> docs = {std::make_shared<const NotesDocument>(m)};
      TermIndex index(docs);
      std::vector<std::string> terms = Terms::query("alpha beta gamma");
      auto plain = Ranker::rank(docs, terms, "|");
      auto with = Ranker::rank(docs, terms, "alpha beta gamma", &index);
      ASSERT_EQ(plain.size(), 1u);
      ASSERT_EQ(with.size(), 1u);
      EXPECT_DOUBLE_EQ(with[0].score, plain[0].score * (holds ? 1.5 : 1.0)) << tail << as_line;
      // Two words: anchored on the last one.
      auto two = Ranker::rank(docs, Terms::query("beta gamma"), "beta gamma", &index);
      auto two_plain = Ranker::rank(docs, Terms::query("beta gamma"), "|");
      ASSERT_EQ(two.size(), 1u);
      EXPECT_DOUBLE_EQ(two[0].score, two_plain[0].score * (holds ? 1.5 : 1.0)) << tail;
    }
  }
}

TEST(NotesSearch, FusionAndPaging) {
  DataDir dir;
  FixedServices nl;
  nl.vectors = {{"Alpha", {1, 0, 0}},
                {"Bravo", {0.9, 0.1, 0}},
                {"Charlie", {0, 1, 0}},
                {"apples", {1, 0, 0}}};
  records::Meeting alpha = meeting(numbered_id(1), "Alpha", 1);
  alpha.summary = "apples and pears";
  records::Meeting bravo = meeting(numbered_id(2), "Bravo", 2);
  bravo.summary = "nothing about fruit";
  records::Meeting charlie = meeting(numbered_id(3), "Charlie", 3);
  charlie.summary = "more apples";
  for (const records::Meeting& m : {alpha, bravo, charlie})
    dir.write(m);
  NotesLibrary lib(dir.path(), nl);

  auto page = lib.search({.query = "apples"});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->semantic, "on (en)");
  // Lexical ranks: Charlie (shorter chunk), Alpha. Semantic ranks: Alpha,
  // Bravo, Charlie. Fused: Charlie 1/61 + 0.5/63 just above Alpha 1/62 + 0.5/61.
  EXPECT_EQ(hit_titles(*page),
            (std::vector<std::string>{"Charlie/both", "Alpha/both", "Bravo/semantic"}));
  const SearchHit& semantic_only = page->items[2];
  ASSERT_EQ(semantic_only.snippets.size(), 1u);
  EXPECT_EQ(semantic_only.snippets[0].field, ChunkField::notes);
  EXPECT_EQ(semantic_only.snippets[0].text, "Bravo. nothing about fruit");

  page = lib.search({.query = "apples", .limit = 0});
  EXPECT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->next_offset, 1u);
  page = lib.search({.query = "apples", .offset = 99});
  EXPECT_TRUE(page->items.empty());
  EXPECT_EQ(page->offset, 3u);
  EXPECT_FALSE(page->next_offset);
}

// Two files holding one meeting id make one lexical entry; a meeting found
// only by meaning is still shown beside it.
TEST(NotesSearch, SemanticOnlyHitBesideAMeetingFiledTwice) {
  DataDir dir;
  FixedServices nl;
  nl.vectors = {{"Alpha", {1, 0, 0}}, {"Bravo", {0.9, 0.1, 0}}, {"apples", {1, 0, 0}}};
  records::Meeting alpha = meeting(numbered_id(1), "Alpha", 1);
  alpha.summary = "apples and pears";
  dir.write(alpha);
  dir.write_raw("4f1a2b3c-0000-4000-8000-000000000001.json", *records::encode_meeting_json(alpha));
  records::Meeting bravo = meeting(numbered_id(2), "Bravo", 2);
  bravo.summary = "nothing about fruit";
  dir.write(bravo);
  NotesLibrary lib(dir.path(), nl);
  auto page = lib.search({.query = "apples"});
  ASSERT_TRUE(page);
  EXPECT_EQ(hit_titles(*page), (std::vector<std::string>{"Alpha/both", "Bravo/semantic"}));
}

// Ranking through the library's term index gives the very hits of ranking
// without it: same documents, chunks and scores to the last bit.
TEST(NotesSearch, IndexedRankingEqualsPlainRanking) {
  const char* const words[] = {"budget",  "review",   "forecast", "the", "plan", "plans",
                               "xbudget", "reviewed", "a",        "of",  "Café", "cafe"};
  std::mt19937 rng(3);
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += rng() % 7 == 0 ? ", " : " ";
      s += words[rng() % std::size(words)];
    }
    return s;
  };
  std::vector<DocumentRef> docs;
  for (int m = 0; m < 40; ++m) {
    records::Meeting x = meeting(numbered_id(m), text(1 + static_cast<int>(rng() % 3)), m);
    x.summary = "- " + text(8) + "\n- " + text(5) + "\n- [ ] " + text(4);
    for (int l = 0; l < static_cast<int>(rng() % 60); ++l)
      x.lines.push_back(line(text(3 + static_cast<int>(rng() % 20))));
    docs.push_back(std::make_shared<const NotesDocument>(std::move(x)));
  }
  TermIndex index(docs);
  for (std::string_view query :
       {"budget", "budget review", "review budget", "the budget of", "budget forecast review plan",
        "cafe plans", "absent", "budget absent", "of, the"}) {
    SCOPED_TRACE(query);
    auto terms = Terms::query(query);
    auto plain = Ranker::rank(docs, terms, query);
    auto indexed = Ranker::rank(docs, terms, query, &index);
    ASSERT_EQ(plain.size(), indexed.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(plain[i].document, indexed[i].document);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(plain[i].score),
                std::bit_cast<std::uint64_t>(indexed[i].score));
      EXPECT_EQ(plain[i].chunk_count, indexed[i].chunk_count);
      EXPECT_EQ(plain[i].chunks, indexed[i].chunks);
    }
  }
}

}  // namespace
}  // namespace orvanel::notes
