#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <unordered_map>

#include "orvanel/data/folding.h"
#include "orvanel/data/notes_library.h"

namespace orvanel {
namespace {

constexpr std::size_t kSemanticCandidates = 5;
constexpr double kFusionRank = 61.0;  // fusion constant 60, ranks from 0
constexpr double kSemanticWeight = 0.5;
constexpr std::size_t kSnippetsPerHit = 3;
constexpr std::size_t kExcerptChars = 220;

bool greater(double a, double b) {
  return std::strong_order(a, b) == std::strong_ordering::greater;
}

}  // namespace

double Ranker::field_weight(ChunkField field) {
  switch (field) {
    case ChunkField::title:
      return 3.0;
    case ChunkField::people:
      return 2.0;
    case ChunkField::notes:
      return 1.5;
    case ChunkField::action_item:
      return 1.5;
    case ChunkField::transcript:
      return 1.0;
  }
  return 1.0;
}

std::vector<RankHit> Ranker::rank(const std::vector<DocumentRef>& docs,
                                  const std::vector<std::string>& terms, std::string_view query) {
  std::vector<RankHit> hits;
  if (docs.empty()) return hits;
  std::size_t n_chunks = 0;
  double total_length = 0;
  for (const DocumentRef& doc : docs) {
    n_chunks += doc->chunks.size();
    for (const Chunk& c : doc->chunks)
      total_length += static_cast<double>(c.length);
  }
  if (n_chunks == 0) return hits;
  double n = static_cast<double>(n_chunks);
  double avgdl = std::max(total_length / n, min_avgdl);

  // One pass for document frequencies, remembering each chunk's counts so
  // that scoring needs no second look-up.
  std::size_t t_count = terms.size();
  std::vector<std::uint32_t> tf(n_chunks * t_count, 0);
  std::vector<double> df(t_count, 0);
  std::size_t k = 0;
  for (const DocumentRef& doc : docs) {
    for (const Chunk& c : doc->chunks) {
      for (std::size_t t = 0; t < t_count; ++t) {
        std::uint32_t count = c.term_counts.count(terms[t]);
        tf[k * t_count + t] = count;
        if (count) df[t] += 1;
      }
      ++k;
    }
  }
  std::vector<double> idf(t_count, 0);
  for (std::size_t t = 0; t < t_count; ++t) {
    if (df[t] > 0) idf[t] = std::log((n - df[t] + 0.5) / (df[t] + 0.5) + 1.0);
  }
  std::optional<std::string> phrase;
  if (t_count >= 2) phrase = fold_unicode(query);

  struct Scored {
    const Chunk* chunk;
    double score;
  };
  std::vector<Scored> matching;
  std::vector<bool> found(t_count);
  k = 0;
  for (const DocumentRef& doc : docs) {
    matching.clear();
    std::fill(found.begin(), found.end(), false);
    for (const Chunk& c : doc->chunks) {
      const std::uint32_t* counts = &tf[k++ * t_count];
      double s = 0;
      double dl = static_cast<double>(c.length);
      for (std::size_t t = 0; t < t_count; ++t) {
        if (counts[t] == 0) continue;
        double f = counts[t];
        s += idf[t] * f * (k1 + 1) / (k1 * (1 - b + b * dl / avgdl) + f);
        found[t] = true;
      }
      if (!(s > 0)) continue;
      if (phrase && fold_unicode(c.text).find(*phrase) != std::string::npos) s *= phrase_boost;
      s *= field_weight(c.field);
      matching.push_back({&c, s});
    }
    if (matching.empty()) continue;
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Scored& x, const Scored& y) { return greater(x.score, y.score); });
    double base = 0;
    double weight = 1;
    for (std::size_t i = 0; i < matching.size() && i < 3; ++i) {
      base += matching[i].score * weight;
      weight /= 2;
    }
    double found_terms = static_cast<double>(std::count(found.begin(), found.end(), true));
    double coverage = found_terms / std::max<double>(static_cast<double>(t_count), 1.0);
    RankHit hit;
    hit.document = doc;
    hit.score = base * (0.5 + 0.5 * coverage);
    for (const Scored& m : matching)
      hit.chunks.push_back(m.chunk);
    hits.push_back(std::move(hit));
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RankHit& x, const RankHit& y) { return greater(x.score, y.score); });
  return hits;
}

NotesResult<Page<SearchHit>> NotesLibrary::search(const ToolArguments& args) {
  std::string_view query = args.query ? trim_unicode_space(*args.query) : std::string_view();
  if (query.empty()) return std::unexpected("`query` is required.");
  std::vector<std::string> terms = Terms::query(query);
  if (terms.empty()) return std::unexpected("`query` has no searchable words.");
  auto docs = filtered(args);
  if (!docs) return std::unexpected(docs.error());

  std::vector<RankHit> lexical = Ranker::rank(*docs, terms, query);
  SemanticResult semantic;
  if (args.mode == SearchMode::lexical) {
    semantic.status = "off";
  } else {
    std::vector<SemanticCandidate> candidates;
    candidates.reserve(docs->size());
    for (const DocumentRef& doc : *docs)
      candidates.push_back({doc->id_text, doc->preview});
    semantic = semantic_.nearest(query, candidates, kSemanticCandidates);
  }

  struct Fused {
    double score = 0;
    const RankHit* lexical = nullptr;
    bool semantic = false;
  };
  std::map<std::string_view, Fused> fused;
  for (std::size_t r = 0; r < lexical.size(); ++r) {
    Fused& f = fused[lexical[r].document->id_text];
    f.score += 1.0 / (kFusionRank + static_cast<double>(r));
    if (!f.lexical) f.lexical = &lexical[r];
  }
  for (std::size_t r = 0; r < semantic.ids.size(); ++r) {
    Fused& f = fused[semantic.ids[r]];
    f.score += kSemanticWeight / (kFusionRank + static_cast<double>(r));
    f.semantic = true;
  }
  std::vector<std::pair<std::string_view, Fused>> order(fused.begin(), fused.end());
  // The map is in id order, so a stable sort by score keeps ids ascending
  // among equal scores.
  std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
    return greater(x.second.score, y.second.score);
  });

  std::unordered_map<std::string_view, const NotesDocument*> by_id;
  for (const DocumentRef& doc : *docs)
    by_id.emplace(doc->id_text, doc.get());
  std::vector<SearchHit> hits;
  for (const auto& [id, f] : order) {
    auto it = by_id.find(id);
    if (it == by_id.end()) continue;
    const NotesDocument& doc = f.lexical ? *f.lexical->document : *it->second;
    SearchHit hit;
    hit.meeting = summary_of(doc);
    hit.match = f.lexical && f.semantic ? "both" : f.lexical ? "lexical" : "semantic";
    if (f.lexical) {
      for (std::size_t i = 0; i < f.lexical->chunks.size() && i < kSnippetsPerHit; ++i) {
        hit.snippets.push_back(doc.snippet(*f.lexical->chunks[i], terms));
      }
    } else {
      hit.snippets.push_back(
          Snippet{ChunkField::notes, Terms::excerpt(doc.preview, {}, kExcerptChars), {}, {}});
    }
    hits.push_back(std::move(hit));
  }
  Page<SearchHit> page = paginate(std::move(hits), args, 10, 50);
  page.semantic = semantic.status;
  return page;
}

}  // namespace orvanel
