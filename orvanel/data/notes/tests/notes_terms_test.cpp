#include "orvanel/data/notes/notes_terms.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace orvanel::notes {
namespace {

using Strings = std::vector<std::string>;

TEST(Terms, ExtractsFoldedStemmedRunsOfOneScript) {
  struct Case {
    std::string text;
    Strings terms;
  } cases[] = {
      {"Meetings with Anna's team", {"meeting", "with", "anna", "team"}},
      {"class notes", {"class", "note"}},
      {"bus", {"bus"}},
      {"Café", {"cafe"}},
      {"it's the users' data", {"it", "the", "user", "data"}},
      {"東京タワー", {"東京", "タワー"}},
      {"ss", {"ss"}},
      {"glass", {"glass"}},
      {"a", {"a"}},
      {"don\u2019t rock'n'roll dogs'", {"don\u2019t", "rock'n'roll", "dog"}},
      {"mp3 3.14", {"mp3", "3", "14"}},
      {"Budget東京", {"budget", "東京"}},
      {"\u30fb\u30fb", {}},
      {"ＦＵＬＬ width", {"full", "width"}},
      {"?! -- ...", {}},
      {"²", {"²"}},
      {"'s", {"s"}},
      {"bob’s", {"bob"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Terms::of(c.text), c.terms) << c.text;
  EXPECT_EQ(Terms::query("budget review budget Budgets"), (Strings{"budget", "review"}));
}

TEST(Terms, ExcerptWindowsAroundTheFirstHit) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += static_cast<char>('a' + (i % 3 == 0 ? 0 : 1));
  // Only one "c" at character 500 and one "ß" standing for "ss"... keep ASCII.
  text[500] = 'z';
  std::string hit500 = Terms::excerpt(text, {"z"}, 220);
  EXPECT_EQ(hit500, "\u2026" + text.substr(427, 220) + "\u2026");
  text[500] = 'b';
  text[10] = 'z';
  EXPECT_EQ(Terms::excerpt(text, {"z"}, 220), text.substr(0, 220) + "\u2026");
  EXPECT_EQ(Terms::excerpt(text, {"nothing"}, 220), text.substr(0, 220) + "\u2026");
  EXPECT_EQ(Terms::excerpt(text.substr(0, 220), {"z"}, 220), text.substr(0, 220));

  // Hits are found in folded text and mapped back to source characters.
  std::string accented = std::string(300, 'x') + " Straße Café " + std::string(300, 'y');
  std::string cut = Terms::excerpt(accented, {"strasse"}, 220);
  EXPECT_TRUE(cut.starts_with("\u2026" + std::string(72, 'x') + " Straße")) << cut;
  EXPECT_TRUE(cut.ends_with("\u2026"));
}

TEST(TermCounts, CountsAndLengths) {
  Chunk c(ChunkField::notes, "Budget review: budget, BUDGETS and the review.");
  EXPECT_EQ(c.length, 7u);
  EXPECT_EQ(c.term_counts().count("budget"), 3u);
  EXPECT_EQ(c.term_counts().count("review"), 2u);
  EXPECT_EQ(c.term_counts().count("missing"), 0u);
  Chunk empty(ChunkField::title, "");
  EXPECT_EQ(empty.length, 0u);
  EXPECT_EQ(empty.term_counts().distinct(), 0u);
}


// Threads numbering overlapping terms at once, alone and in batches (with
// repeats), all get one number per term; the numbers give the terms back
// and are below the bound.
TEST(TermDictionary, OneNumberPerTermAcrossThreads) {
  TermDictionary dictionary;
  constexpr int kThreads = 8;
  constexpr int kTerms = 3000;
  auto term = [](int i) { return "t" + std::to_string(i * 7919 % kTerms); };
  std::vector<std::vector<std::uint32_t>> got(kThreads, std::vector<std::uint32_t>(kTerms));
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::vector<std::string> texts;
        for (int i = 0; i < kTerms; ++i)
          texts.push_back(term((i + t * 101) % kTerms));
        if (t % 2 == 0) {
          for (int i = 0; i < kTerms; ++i)
            got[t][i] = dictionary.intern(texts[i]);
          return;
        }
        texts.push_back(texts.front());  // a repeat in the batch
        std::vector<std::string_view> views(texts.begin(), texts.end());
        std::vector<std::uint32_t> hashes;
        for (std::string_view v : views)
          hashes.push_back(term_hash(v));
        std::vector<std::uint32_t> out(views.size());
        dictionary.intern_all(views, hashes, out.data());
        EXPECT_EQ(out.front(), out.back());
        std::copy(out.begin(), out.end() - 1, got[t].begin());
      });
    }
  }
  std::map<std::string, std::uint32_t> number;
  std::set<std::uint32_t> distinct;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kTerms; ++i) {
      const std::string text = term((i + t * 101) % kTerms);
      auto [at, added] = number.emplace(text, got[t][i]);
      EXPECT_EQ(at->second, got[t][i]) << text;
      if (added) distinct.insert(got[t][i]);
    }
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kTerms));
  for (const auto& [text, id] : number) {
    EXPECT_EQ(dictionary.text(id), text);
    EXPECT_EQ(dictionary.find(text), id);
    EXPECT_LT(id, dictionary.bound());
  }
  EXPECT_EQ(dictionary.find("absent"), std::nullopt);
}

}  // namespace
}  // namespace orvanel::notes
