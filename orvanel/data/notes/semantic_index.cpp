#include "orvanel/data/notes/semantic_index.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

namespace orvanel::notes {

double cosine_similarity(std::span<const double> a, std::span<const double> b) {
  std::size_t m = std::min(a.size(), b.size());
  if (m == 0) return 0;
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < m; ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  if (na == 0 || nb == 0) return 0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

void SemanticIndex::retain(const std::set<std::string, std::less<>>& ids) {
  std::erase_if(entries_, [&](const auto& entry) { return !ids.contains(entry.first); });
}

SemanticResult SemanticIndex::nearest(std::string_view query,
                                      std::span<const SemanticCandidate> candidates,
                                      std::size_t k) {
  // Bring the entries up to date and count the candidates' languages, in
  // first-seen order so that the hints do not depend on map order.
  std::vector<std::pair<std::string, std::size_t>> counts;
  std::vector<SemanticEntry*> entry_of;
  entry_of.reserve(candidates.size());
  for (const SemanticCandidate& doc : candidates) {
    auto it = entries_.find(doc.id);
    if (it == entries_.end()) {
      it = entries_.emplace(std::string(doc.id), SemanticEntry{}).first;
      it->second = {std::string(doc.preview), services_->dominant_language(doc.preview), {}};
    } else if (it->second.text != doc.preview) {
      it->second = {std::string(doc.preview), services_->dominant_language(doc.preview), {}};
    }
    entry_of.push_back(&it->second);
    if (const auto& language = it->second.language) {
      auto counted = std::find_if(counts.begin(), counts.end(),
                                  [&](const auto& c) { return c.first == *language; });
      if (counted == counts.end()) {
        counts.emplace_back(*language, 1);
      } else {
        ++counted->second;
      }
    }
  }
  std::vector<platform::LanguageHint> hints;
  for (const auto& [language, count] : counts) {
    hints.emplace_back(language,
                       static_cast<double>(count) / static_cast<double>(candidates.size()));
  }

  SemanticResult result;
  std::optional<std::string> language = services_->dominant_language_with_hints(query, hints);
  if (!language) {
    result.status = "off: couldn't tell the query's language";
    return result;
  }
  if (!services_->has_sentence_embedding(*language)) {
    result.status = fmt::format("unavailable: no on-device sentence embedding for '{}'", *language);
    return result;
  }
  std::optional<std::vector<double>> query_vector =
      services_->sentence_embedding_vector(*language, query);
  if (!query_vector) {
    result.status = "off: nothing in the query to embed";
    return result;
  }

  struct Scored {
    std::size_t index;
    double similarity;
  };
  std::vector<Scored> scored;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    SemanticEntry& entry = *entry_of[i];
    if (entry.language != language) continue;
    if (!entry.vector) {
      entry.vector = services_->sentence_embedding_vector(*language, entry.text);
      if (!entry.vector) continue;
    }
    scored.push_back({i, cosine_similarity(*query_vector, *entry.vector)});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
    return std::strong_order(a.similarity, b.similarity) == std::strong_ordering::greater;
  });
  for (std::size_t i = 0; i < scored.size() && i < k; ++i) {
    result.ids.emplace_back(candidates[scored[i].index].id);
  }
  result.status = fmt::format("on ({})", *language);
  return result;
}

}  // namespace orvanel::notes
