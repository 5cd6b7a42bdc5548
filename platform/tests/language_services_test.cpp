#include "platform/language_services.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

double cosine(const std::vector<double>& a, const std::vector<double>& b) {
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

TEST(LocalLanguageServices, RecognisesLanguagesOfOrdinaryText) {
  auto& nl = local_language_services();
  EXPECT_EQ(nl.dominant_language("We reviewed the quarterly budget and agreed to hire two more "
                                 "engineers before the product launch in the spring."),
            "en");
  EXPECT_EQ(nl.dominant_language("Wir haben das Budget für das nächste Quartal besprochen und "
                                 "beschlossen, zwei weitere Entwickler einzustellen."),
            "de");
  EXPECT_EQ(nl.dominant_language("   \n\t"), std::nullopt);
  EXPECT_EQ(nl.dominant_language(""), std::nullopt);
}

TEST(LocalLanguageServices, ShortTextTakesTheStrongestHint) {
  auto& nl = local_language_services();
  EXPECT_EQ(nl.dominant_language_with_hints("budget", {{"de", 0.25}, {"en", 0.75}}), "en");
  EXPECT_EQ(nl.dominant_language_with_hints("  ", {{"en", 1.0}}), std::nullopt);
}

TEST(LocalLanguageServices, VectorsAreNormalisedDeterministicAndCompareVocabulary) {
  auto& nl = local_language_services();
  EXPECT_TRUE(nl.has_sentence_embedding("en"));
  EXPECT_FALSE(nl.has_sentence_embedding("not-a-language"));
  EXPECT_FALSE(nl.has_sentence_embedding(""));

  auto budget = nl.sentence_embedding_vector("en", "Quarterly budget review with finance");
  auto again = nl.sentence_embedding_vector("en", "Quarterly budget review with finance");
  auto close = nl.sentence_embedding_vector("en", "budgets for the next quarter, finance team");
  auto far = nl.sentence_embedding_vector("en", "Hiking trip photos from the mountains");
  ASSERT_TRUE(budget && again && close && far);
  EXPECT_EQ(budget->size(), LocalLanguageServices::kDimensions);
  EXPECT_EQ(*budget, *again);
  double norm = 0;
  for (double x : *budget)
    norm += x * x;
  EXPECT_NEAR(norm, 1.0, 1e-12);
  EXPECT_GT(cosine(*budget, *close), cosine(*budget, *far));

  EXPECT_EQ(nl.sentence_embedding_vector("en", " "), std::nullopt);
  EXPECT_EQ(nl.sentence_embedding_vector("en", "?!…"), std::nullopt);
  EXPECT_EQ(nl.sentence_embedding_vector("xx-unknown", "budget"), std::nullopt);
  EXPECT_FALSE(nl.describe().empty());
}

}  // namespace
}  // namespace platform
