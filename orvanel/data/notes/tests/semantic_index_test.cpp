#include "orvanel/data/notes/semantic_index.h"

#include <gtest/gtest.h>

#include <map>

namespace orvanel::notes {
namespace {

// Languages and vectors scripted per text; counts what was asked.
class ScriptedServices final : public platform::LanguageServices {
 public:
  std::map<std::string, std::string> language_of;
  std::map<std::string, std::vector<double>> vector_of;
  std::set<std::string> embedded_languages{"en", "de"};
  std::vector<platform::LanguageHint> last_hints;
  std::vector<std::string> detected;
  std::vector<std::string> embedded;

  std::optional<std::string> dominant_language(std::string_view text) override {
    detected.emplace_back(text);
    auto it = language_of.find(std::string(text));
    if (it == language_of.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> dominant_language_with_hints(
      std::string_view text, const std::vector<platform::LanguageHint>& hints) override {
    last_hints = hints;
    auto it = language_of.find(std::string(text));
    if (it == language_of.end()) return std::nullopt;
    return it->second;
  }
  bool has_sentence_embedding(std::string_view language) override {
    return embedded_languages.contains(std::string(language));
  }
  std::optional<std::vector<double>> sentence_embedding_vector(std::string_view,
                                                               std::string_view text) override {
    embedded.emplace_back(text);
    auto it = vector_of.find(std::string(text));
    if (it == vector_of.end()) return std::nullopt;
    return it->second;
  }
  std::string describe() const override { return "scripted"; }
};

class SemanticIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nl.language_of = {{"budget", "en"},      {"budget review", "en"}, {"hiking", "en"},
                      {"Haushalt", "de"},    {"query", "en"},         {"fr query", "fr"},
                      {"unembeddable", "en"}};
    nl.vector_of = {{"budget", {1, 0}},
                    {"budget review", {0.9, 0.1}},
                    {"hiking", {0, 1}},
                    {"Haushalt", {1, 0}},
                    {"query", {1, 0}}};
  }
  ScriptedServices nl;
  SemanticIndex index{nl};
};

TEST_F(SemanticIndexTest, OrdersSameLanguageCandidatesBySimilarity) {
  std::vector<SemanticCandidate> docs = {
      {"A", "hiking"}, {"B", "budget review"}, {"C", "Haushalt"}, {"D", "budget"}, {"E", "?"}};
  SemanticResult r = index.nearest("query", docs, 5);
  EXPECT_EQ(r.status, "on (en)");
  // The German meeting is never compared, however close its vector.
  EXPECT_EQ(r.ids, (std::vector<std::string>{"D", "B", "A"}));
  // Languages counted over all five candidates; the undetected one counts in
  // the denominator only.
  ASSERT_EQ(nl.last_hints.size(), 2u);
  EXPECT_EQ(nl.last_hints[0], (platform::LanguageHint{"en", 0.6}));
  EXPECT_EQ(nl.last_hints[1], (platform::LanguageHint{"de", 0.2}));

  EXPECT_EQ(index.nearest("query", docs, 1).ids, (std::vector<std::string>{"D"}));
}

TEST_F(SemanticIndexTest, StatusComesFromTheQueryAlone) {
  EXPECT_EQ(index.nearest("query", {}, 5).status, "on (en)");
  EXPECT_EQ(index.nearest("???", {}, 5).status, "off: couldn't tell the query's language");
  SemanticResult r = index.nearest("fr query", {}, 5);
  EXPECT_EQ(r.status, "unavailable: no on-device sentence embedding for 'fr'");
  EXPECT_TRUE(r.ids.empty());
  std::vector<SemanticCandidate> docs = {{"A", "budget"}};
  r = index.nearest("unembeddable", docs, 5);
  EXPECT_EQ(r.status, "off: nothing in the query to embed");
  EXPECT_TRUE(r.ids.empty());
}

TEST_F(SemanticIndexTest, CachesPerPreviewAndRedoesChangedMeetings) {
  std::vector<SemanticCandidate> docs = {{"A", "budget"}, {"B", "hiking"}};
  index.nearest("query", docs, 5);
  index.nearest("query", docs, 5);
  EXPECT_EQ(nl.detected, (std::vector<std::string>{"budget", "hiking"}));
  EXPECT_EQ(std::count(nl.embedded.begin(), nl.embedded.end(), "budget"), 1);

  // A changed preview is detected and embedded again; the old vector is gone.
  docs[0].preview = "budget review";
  nl.detected.clear();
  nl.embedded.clear();
  index.nearest("query", docs, 5);
  EXPECT_EQ(nl.detected, (std::vector<std::string>{"budget review"}));
  EXPECT_EQ(nl.embedded, (std::vector<std::string>{"query", "budget review"}));
  EXPECT_EQ(index.entries().at("A").text, "budget review");

  index.retain({"B"});
  EXPECT_EQ(index.entries().size(), 1u);
  index.retain({});
  EXPECT_TRUE(index.entries().empty());
}

TEST_F(SemanticIndexTest, DocumentWithoutVectorIsSkippedAndTriedAgain) {
  nl.language_of["draft"] = "en";
  std::vector<SemanticCandidate> docs = {{"A", "draft"}, {"B", "budget"}};
  EXPECT_EQ(index.nearest("query", docs, 5).ids, (std::vector<std::string>{"B"}));
  nl.vector_of["draft"] = {0.5, 0.5};
  EXPECT_EQ(index.nearest("query", docs, 5).ids, (std::vector<std::string>{"B", "A"}));
}

TEST(CosineSimilarity, ComparesOverTheShorterLength) {
  std::vector<double> a{1, 0, 5}, b{1, 0}, zero{0, 0}, empty;
  EXPECT_DOUBLE_EQ(cosine_similarity(a, b), 1.0);
  EXPECT_EQ(cosine_similarity(a, zero), 0.0);
  EXPECT_EQ(cosine_similarity(a, empty), 0.0);
  EXPECT_DOUBLE_EQ(cosine_similarity(std::vector<double>{1, 1}, std::vector<double>{-1, -1}), -1.0);
}

}  // namespace
}  // namespace orvanel::notes
