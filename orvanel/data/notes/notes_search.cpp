#include <string.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <span>

#include "base/fault.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::notes {
namespace {

constexpr std::size_t kSemanticCandidates = 5;
constexpr double kFusionRank = 61.0;  // fusion constant 60, ranks from 0
constexpr double kSemanticWeight = 0.5;
constexpr std::size_t kSnippetsPerHit = 3;
constexpr std::size_t kExcerptChars = 220;

bool greater(double a, double b) {
  return std::strong_order(a, b) == std::strong_ordering::greater;
}

// The first eight bytes of an id as a number that orders as the bytes do.
std::uint64_t id_prefix(std::string_view id) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i)
    key = key << 8 | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
  return key;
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

TermIndex::TermIndex(std::vector<DocumentRef> docs) : docs_(std::move(docs)) {
  // Two passes over the documents' entries: the size of each term's pairs,
  // then the pairs, term by term in one byte string.
  base::check(docs_.size() <= UINT32_MAX, "too many documents");
  TermDictionary& dictionary = TermDictionary::shared();
  slots_.resize(dictionary.bound());
  std::vector<std::uint32_t> last(slots_.size(), 0);
  std::vector<std::uint64_t> bytes(slots_.size(), 0);
  views_.reserve(docs_.size());
  for (std::uint32_t d = 0; d < docs_.size(); ++d) {
    const NotesDocument& doc = *docs_[d];
    views_.push_back({&doc, doc.term_bytes.data(), doc.chunks.data(), doc.layout()});
    chunk_count_ += doc.chunks.size();
    total_length_ += static_cast<double>(doc.total_length);
    doc.each_term([&](std::uint32_t id, std::uint32_t at, std::uint32_t chunks) {
      Slot& slot = slots_[id];
      ++slot.docs;
      slot.chunks += chunks;
      bytes[id] += varint_size(d - last[id]) + varint_size(at);
      last[id] = d;
    });
  }
  std::uint64_t total = 0;
  std::vector<std::uint32_t> next(slots_.size());
  for (std::uint32_t id = 0; id < slots_.size(); ++id) {
    base::check(total + bytes[id] <= UINT32_MAX, "term index too large");
    slots_[id].begin = next[id] = static_cast<std::uint32_t>(total);
    total += bytes[id];
    if (slots_[id].docs > 0) {
      term_chars_ += dictionary.text(id);
      term_list_.emplace_back(static_cast<std::uint32_t>(term_chars_.size()), id);
    }
  }
  std::vector<std::uint64_t>().swap(bytes);
  hit_bytes_.resize(total);
  std::fill(last.begin(), last.end(), 0);
  for (std::uint32_t d = 0; d < docs_.size(); ++d) {
    docs_[d]->each_term([&](std::uint32_t id, std::uint32_t at, std::uint32_t) {
      // In place: the pairs of each term fill exactly the bytes counted.
      std::uint8_t* out = hit_bytes_.data() + next[id];
      for (std::uint32_t v : {d - last[id], at}) {
        while (v >= 0x80) {
          *out++ = static_cast<std::uint8_t>(v | 0x80);
          v >>= 7;
        }
        *out++ = static_cast<std::uint8_t>(v);
      }
      next[id] = static_cast<std::uint32_t>(out - hit_bytes_.data());
      last[id] = d;
    });
  }
  term_chars_.shrink_to_fit();
  term_list_.shrink_to_fit();
}

void TermIndex::hits_of(std::uint32_t id, std::vector<Hit>& out) const {
  out.clear();
  if (id >= slots_.size()) return;
  const Slot& slot = slots_[id];
  out.resize(slot.docs);
  const std::uint8_t* p = hit_bytes_.data() + slot.begin;
  std::uint32_t doc = 0;
  for (Hit& h : out) {
    doc += get_varint(p);
    h = {doc, get_varint(p)};
  }
}

std::vector<bool> TermIndex::documents_extending(std::string_view prefix) const {
  std::vector<bool> out(docs_.size(), false);
  std::vector<Hit> hits;
  std::uint32_t begin = 0;
  for (const auto& [end, id] : term_list_) {
    const std::string_view term = std::string_view(term_chars_).substr(begin, end - begin);
    begin = end;
    if (term.size() <= prefix.size() || !term.starts_with(prefix)) continue;
    hits_of(id, hits);
    for (const Hit& h : hits)
      out[h.doc] = true;
  }
  return out;
}

bool TermIndex::covers(const std::vector<DocumentRef>& docs) const {
  return docs.size() == docs_.size() &&
         std::equal(docs.begin(), docs.end(), docs_.begin(),
                    [](const DocumentRef& a, const DocumentRef& b) { return a.get() == b.get(); });
}

namespace {

// One ranking of a list of documents for one query: BM25 over the chunks
// holding a query term, a boost for chunks holding the whole phrase, the best
// three chunks of a document summed with halving weights and scaled by how
// many query terms the document holds.
class RankPass {
 public:
  RankPass(const std::vector<DocumentRef>& docs, const std::vector<std::string>& terms,
           const TermIndex* index)
      : docs_(docs), terms_(terms), index_(index), t_count_(terms.size()), found_(t_count_) {
    hits_.reserve(docs.size());
    matching_.reserve(4);
  }

  // The chunk count and mean chunk length of the whole list; false when it
  // has no chunks.
  bool measure_corpus() {
    std::size_t n_chunks = 0;
    double total_length = 0;
    if (index_) {
      n_chunks = index_->chunk_count();
      total_length = index_->total_length();
    } else {
      for (const DocumentRef& doc : docs_) {
        n_chunks += doc->chunks.size();
        total_length += static_cast<double>(doc->total_length);
      }
    }
    if (n_chunks == 0) return false;
    n_ = static_cast<double>(n_chunks);
    avgdl_ = std::max(total_length / n_, Ranker::min_avgdl);
    return true;
  }

  // Document frequencies (chunks holding each term), and the terms'
  // weights; only chunks that hold a query term are ever looked at.
  void weigh_terms() {
    const TermDictionary& dictionary = TermDictionary::shared();
    std::vector<std::optional<std::uint32_t>> ids(t_count_);
    for (std::size_t t = 0; t < t_count_; ++t)
      ids[t] = dictionary.find(terms_[t]);
    std::vector<double> df(t_count_, 0);
    if (index_) {
      term_hits_.resize(t_count_);
      for (std::size_t t = 0; t < t_count_; ++t) {
        if (!ids[t]) continue;
        index_->hits_of(*ids[t], term_hits_[t]);
        df[t] = static_cast<double>(index_->chunks_holding(*ids[t]));
      }
    } else {
      entries_.assign(docs_.size() * t_count_, NotesDocument::TermEntry{});
      for (std::size_t d = 0; d < docs_.size(); ++d) {
        const NotesDocument& doc = *docs_[d];
        for (std::size_t t = 0; t < t_count_; ++t) {
          if (!ids[t]) continue;
          std::optional<NotesDocument::TermEntry> e = doc.find_term(*ids[t]);
          if (!e) continue;
          entries_[d * t_count_ + t] = *e;
          df[t] += static_cast<double>(e->chunks);
        }
      }
    }
    idf_.assign(t_count_, 0);
    df_ = df;
    for (std::size_t t = 0; t < t_count_; ++t) {
      if (df[t] > 0) idf_[t] = std::log((n_ - df[t] + 0.5) / (df[t] + 0.5) + 1.0);
    }
  }

  // The folded phrase of a query of two terms or more. A run of the query
  // between two others reappears whole around any occurrence of the phrase,
  // so a chunk can hold the phrase only when it holds every such inner term:
  // a mask of query-term indices to check first.
  //
  // A run with runs of the phrase on both sides is cut from the text around
  // it exactly as from the phrase: wherever a chunk holds the phrase, it
  // holds that run's term where the run starts. The rarest such term is the
  // anchor: the phrase is compared at its positions only.
  void prepare_phrase(std::string_view query) {
    if (t_count_ >= 2) phrase_ = records::fold_unicode(query);
    if (phrase_.empty()) return;
    std::vector<Terms::Run> all_runs = Terms::runs_of_folded(phrase_);
    std::vector<std::string> runs;
    for (const Terms::Run& run : all_runs) {
      if (!run.term.empty()) runs.push_back(run.term);
    }
    for (std::size_t r = 1; r + 1 < runs.size(); ++r) {
      auto at = std::find(terms_.begin(), terms_.end(), runs[r]);
      if (at != terms_.end() && at - terms_.begin() < 64)
        inner_mask_ |= std::uint64_t{1} << (at - terms_.begin());
    }
    for (std::size_t r = 1; r + 1 < all_runs.size(); ++r) {
      if (all_runs[r].term.empty()) continue;
      auto at = std::find(terms_.begin(), terms_.end(), all_runs[r].term);
      if (at == terms_.end()) continue;
      const auto t = static_cast<std::size_t>(at - terms_.begin());
      if (anchor_term_ == kNoAnchor || df_[t] < df_[anchor_term_]) {
        anchor_term_ = t;
        anchor_at_ = all_runs[r].begin;
      }
    }
    // No inner run: the last run, when it follows another, still starts
    // where a run of the text starts, and the term there begins with its
    // term. Documents that hold no longer term beginning so hold the phrase
    // only at that term's positions; the others are searched through.
    if (anchor_term_ != kNoAnchor || !index_ || all_runs.size() < 2) return;
    const Terms::Run& last = all_runs.back();
    auto at = std::find(terms_.begin(), terms_.end(), last.term);
    if (last.term.empty() || at == terms_.end()) return;
    anchor_term_ = static_cast<std::size_t>(at - terms_.begin());
    anchor_at_ = last.begin;
    searched_through_ = index_->documents_extending(last.term);
  }

  // The documents holding some query term, in list order: a merge of the
  // terms' hit lists, each ascending by document. The entries of the
  // documents a few steps ahead are fetched while these are scored: ranking
  // is bound by memory latency, not arithmetic.
  void walk_index() {
    // Hits are fetched a window ahead, in two sweeps: their entries, then
    // (the entries at hand) the shapes of their first chunks, so that many
    // fetches are under way at once.
    constexpr std::size_t kWindow = 64;
    std::vector<std::size_t> cursor(t_count_, 0);
    std::vector<std::size_t> fetched(t_count_, 0);
    auto fetch = [&](std::size_t t) {
      const std::vector<TermIndex::Hit>& hits = term_hits_[t];
      const std::size_t from = fetched[t];
      const std::size_t to = std::min(from + kWindow, hits.size());
      for (std::size_t i = from; i < to; ++i)
        __builtin_prefetch(index_->view(hits[i].doc).term_bytes + hits[i].at);
      for (std::size_t i = from; i < to; ++i) {
        const TermIndex::DocumentView& v = index_->view(hits[i].doc);
        const std::uint8_t* at = v.term_bytes + hits[i].at;
        const NotesDocument::TermEntry e = NotesDocument::read_entry(at);
        const std::uint8_t* p = e.places;
        if (e.occurrences > 0) __builtin_prefetch(v.layout.shapes + get_varint(p));
      }
      fetched[t] = to;
    };
    while (true) {
      std::uint32_t d = UINT32_MAX;
      for (std::size_t t = 0; t < t_count_; ++t) {
        if (cursor[t] < term_hits_[t].size()) d = std::min(d, term_hits_[t][cursor[t]].doc);
      }
      if (d == UINT32_MAX) break;
      const TermIndex::DocumentView& v = index_->view(d);
      begin_document();
      for (std::size_t t = 0; t < t_count_; ++t) {
        if (cursor[t] < term_hits_[t].size() && term_hits_[t][cursor[t]].doc == d) {
          if (cursor[t] + kWindow / 2 >= fetched[t] && fetched[t] < term_hits_[t].size())
            fetch(t);
          const TermIndex::Hit& h = term_hits_[t][cursor[t]++];
          const std::uint8_t* at = v.term_bytes + h.at;
          add(t, NotesDocument::read_entry(at), v.layout);
        }
      }
      search_through_ = !searched_through_.empty() && searched_through_[d];
      score(v.document, v.chunks);
    }
  }

  // Without an index: every document's entries, looked up term by term.
  void walk_documents() {
    for (std::size_t d = 0; d < docs_.size(); ++d) {
      const NotesDocument& doc = *docs_[d];
      begin_document();
      for (std::size_t t = 0; t < t_count_; ++t) {
        const NotesDocument::TermEntry& e = entries_[d * t_count_ + t];
        if (e.places) add(t, e, doc.layout());
      }
      if (occurrences_.empty()) continue;
      score(&doc, doc.chunks.data());
    }
  }

  // Best first; equal scores keep list order.
  std::vector<RankHit> sorted_hits() && {
    std::stable_sort(hits_.begin(), hits_.end(),
                     [](const RankHit& x, const RankHit& y) { return greater(x.score, y.score); });
    return std::move(hits_);
  }

 private:
  static constexpr std::size_t kNoAnchor = SIZE_MAX;

  struct Occurrence {
    std::uint32_t chunk;
    std::uint32_t term;
    std::uint32_t count;
    std::uint32_t length;
    std::uint32_t positions;  // for the anchor: its first place in `anchor_places_`
    ChunkField field;
  };
  struct Scored {
    const Chunk* chunk;
    double score;
  };
  // A matching chunk before its phrase check.
  struct Candidate {
    const Chunk* chunk;
    double score;  // the BM25 sum
    ChunkField field;
    bool check;  // may hold the phrase
    // Where the anchor term starts in the chunk's folded text: its places
    // in `anchor_places_`.
    std::uint32_t anchor_positions;
    std::uint32_t anchor_count;
  };

  void begin_document() {
    occurrences_.clear();
    anchor_places_.clear();
  }

  // The occurrences of term `t` in a document, chunk by chunk.
  void add(std::size_t t, const NotesDocument::TermEntry& e,
           const NotesDocument::ChunkLayout& layout) {
    const NotesDocument::ChunkShape* shapes = layout.shapes;
    const std::uint32_t chunk_count = layout.count;
    const bool anchor = t == anchor_term_;
    const std::uint8_t* p = e.places;
    std::uint32_t place = 0;
    std::uint32_t c = 0;
    const std::size_t first = occurrences_.size();
    for (std::uint32_t k = 0; k < e.occurrences; ++k) {
      if (k == 0) {
        c = get_varint(p);
        base::check(c < chunk_count, "term entry out of its document");
        place = shapes[c].folded_start + get_varint(p);
      } else {
        place += get_varint(p);
        if (c + 1 < chunk_count && shapes[c + 1].folded_start <= place)
          c = layout.chunk_holding(place, c + 1);
      }
      if (occurrences_.size() > first && occurrences_.back().chunk == c) {
        ++occurrences_.back().count;
      } else {
        const NotesDocument::ChunkShape& shape = shapes[c];
        occurrences_.push_back({c, static_cast<std::uint32_t>(t), 1, shape.length,
                                static_cast<std::uint32_t>(anchor_places_.size()), shape.field});
      }
      if (anchor) anchor_places_.push_back(place - shapes[c].folded_start);
    }
  }

  // Whether the chunk's folded text holds the phrase: compared at the
  // anchor's places when the query has an anchor, else searched for.
  bool has_phrase(const Candidate& c) const {
    const bool anchored = anchor_term_ != kNoAnchor && !search_through_;
    if (anchored && c.anchor_count == 0) return false;
    const std::uint32_t* places = anchor_places_.data() + c.anchor_positions;
    auto each_place = [&](auto&& holds) {
      for (std::uint32_t k = 0; k < c.anchor_count; ++k) {
        if (places[k] >= anchor_at_ && holds(places[k] - anchor_at_)) return true;
      }
      return false;
    };
    if (anchored && c.chunk->ascii) {
      // Compared in place, without a folded copy.
      return each_place([&](std::size_t at) { return c.chunk->ascii_folded_holds(at, phrase_); });
    }
    c.chunk->fold_into(folded_);
    const std::string_view folded = folded_;
    if (folded.size() < phrase_.size()) return false;
    if (!anchored) {
      return ::memmem(folded.data(), folded.size(), phrase_.data(), phrase_.size()) != nullptr;
    }
    return each_place([&](std::size_t at) {
      return at + phrase_.size() <= folded.size() && folded.substr(at, phrase_.size()) == phrase_;
    });
  }

  // Scores one document from its occurrences of the query terms.
  void score(const NotesDocument* doc, const Chunk* doc_chunks) {
    std::size_t checks = collect_candidates(doc_chunks);
    if (candidates_.empty()) return;
    if (checks > 0) skip_hopeless_phrase_checks();
    keep_best_three();
    if (matching_.empty()) return;
    hits_.push_back(hit_of(doc));
  }

  // The document's chunks in their order, each with the BM25 sum over its
  // query terms; the count of chunks whose phrase is to be checked.
  std::size_t collect_candidates(const Chunk* doc_chunks) {
    // One term's occurrences come in chunk order already.
    if (t_count_ > 1) {
      std::sort(occurrences_.begin(), occurrences_.end(),
                [](const Occurrence& a, const Occurrence& b) {
                  return a.chunk != b.chunk ? a.chunk < b.chunk : a.term < b.term;
                });
    }
    candidates_.clear();
    std::fill(found_.begin(), found_.end(), false);
    std::size_t checks = 0;
    constexpr double k1 = Ranker::k1;
    constexpr double b = Ranker::b;
    for (std::size_t i = 0; i < occurrences_.size();) {
      double dl = static_cast<double>(occurrences_[i].length);
      double s = 0;
      std::size_t j = i;
      std::uint64_t present = 0;
      std::uint32_t anchor_positions = 0;
      std::uint32_t anchor_count = 0;
      for (; j < occurrences_.size() && occurrences_[j].chunk == occurrences_[i].chunk; ++j) {
        if (occurrences_[j].term == anchor_term_) {
          anchor_positions = occurrences_[j].positions;
          anchor_count = occurrences_[j].count;
        }
        if (occurrences_[j].term < 64) present |= std::uint64_t{1} << occurrences_[j].term;
        double f = occurrences_[j].count;
        s += idf_[occurrences_[j].term] * f * (k1 + 1) / (k1 * (1 - b + b * dl / avgdl_) + f);
        found_[occurrences_[j].term] = true;
      }
      i = j;
      if (!(s > 0)) continue;
      bool check = !phrase_.empty() && (present & inner_mask_) == inner_mask_;
      checks += check;
      candidates_.push_back({doc_chunks + occurrences_[i - 1].chunk, s, occurrences_[i - 1].field,
                             check, anchor_positions, anchor_count});
    }
    return checks;
  }

  // A chunk whose boosted score stays below the third best unboosted one
  // cannot reach the best three, whatever the phrase checks find: its text
  // need not be searched. The chunks still to check are fetched ahead.
  void skip_hopeless_phrase_checks() {
    double third = 0;
    if (candidates_.size() > 3) {
      double best[3] = {0, 0, 0};
      for (const Candidate& c : candidates_) {
        double plain = c.score * Ranker::field_weight(c.field);
        if (plain > best[2]) {
          best[2] = plain;
          if (best[2] > best[1]) std::swap(best[2], best[1]);
          if (best[1] > best[0]) std::swap(best[1], best[0]);
        }
      }
      third = best[2];
    }
    for (Candidate& c : candidates_) {
      if (c.check && c.score * Ranker::phrase_boost * Ranker::field_weight(c.field) < third)
        c.check = false;
      if (c.check) __builtin_prefetch(c.chunk);
    }
  }

  // The best three chunks with their final scores (phrase boost, field
  // weight), a later chunk after earlier ones of equal score.
  void keep_best_three() {
    matching_.clear();
    for (const Candidate& c : candidates_) {
      double s = c.score;
      if (c.check && has_phrase(c)) s *= Ranker::phrase_boost;
      s *= Ranker::field_weight(c.field);
      Scored scored{c.chunk, s};
      std::size_t at = matching_.size();
      while (at > 0 && greater(s, matching_[at - 1].score))
        --at;
      if (at < 3) {
        matching_.insert(matching_.begin() + static_cast<std::ptrdiff_t>(at), scored);
        if (matching_.size() > 3) matching_.pop_back();
      }
    }
  }

  // The document's hit: its best chunks summed with halving weights, scaled
  // by the share of query terms it holds.
  RankHit hit_of(const NotesDocument* doc) const {
    double base = 0;
    double weight = 1;
    for (const Scored& m : matching_) {
      base += m.score * weight;
      weight /= 2;
    }
    double found_terms = static_cast<double>(std::count(found_.begin(), found_.end(), true));
    double coverage = found_terms / std::max<double>(static_cast<double>(t_count_), 1.0);
    RankHit hit;
    hit.document = doc;
    hit.score = base * (0.5 + 0.5 * coverage);
    for (const Scored& m : matching_)
      hit.chunks[hit.chunk_count++] = m.chunk;
    return hit;
  }

  const std::vector<DocumentRef>& docs_;
  const std::vector<std::string>& terms_;
  const TermIndex* index_;
  std::size_t t_count_;
  double n_ = 0;
  double avgdl_ = 0;
  std::vector<double> idf_;
  // Per term: its hits in the index, or per document and term: its entry.
  std::vector<std::vector<TermIndex::Hit>> term_hits_;
  std::vector<NotesDocument::TermEntry> entries_;
  std::vector<double> df_;
  std::string phrase_;
  std::size_t anchor_term_ = kNoAnchor;
  std::size_t anchor_at_ = 0;  // where the anchor's run starts in the phrase
  // The places of the anchor in the document being scored, chunk by chunk.
  std::vector<std::uint32_t> anchor_places_;
  // Per document (by place) when the anchor is the phrase's last term:
  // whether the document is searched through instead.
  std::vector<bool> searched_through_;
  bool search_through_ = false;
  // Scratch of a phrase check.
  mutable std::string folded_;
  std::uint64_t inner_mask_ = 0;
  // Scratch of one document's scoring.
  std::vector<Occurrence> occurrences_;
  std::vector<Candidate> candidates_;
  std::vector<Scored> matching_;
  std::vector<bool> found_;
  std::vector<RankHit> hits_;
};

}  // namespace

std::vector<RankHit> Ranker::rank(const std::vector<DocumentRef>& docs,
                                  const std::vector<std::string>& terms, std::string_view query,
                                  const TermIndex* index) {
  if (docs.empty()) return {};
  if (index && !index->covers(docs)) index = nullptr;
  RankPass pass(docs, terms, index);
  if (!pass.measure_corpus()) return {};
  pass.weigh_terms();
  pass.prepare_phrase(query);
  if (index)
    pass.walk_index();
  else
    pass.walk_documents();
  return std::move(pass).sorted_hits();
}

NotesResult<Page<SearchHit>> NotesLibrary::search(const ToolArguments& args) {
  std::string_view query =
      args.query ? records::trim_unicode_space(*args.query) : std::string_view();
  if (query.empty()) return std::unexpected("`query` is required.");
  std::vector<std::string> terms = Terms::query(query);
  if (terms.empty()) return std::unexpected("`query` has no searchable words.");
  auto docs = filtered(args);
  if (!docs) return std::unexpected(docs.error());

  // The whole library (no filter left anything out) is ranked through its
  // term index. Making one costs as much as a few hundred searches without
  // it, so it is made only when one version of the library is searched a
  // second time: a folder that changes between searches (a meeting being
  // recorded) never pays for an index it would not keep.
  const TermIndex* index = nullptr;
  if (docs->size() == ordered_.size() && ordered_valid_) {
    if (term_index_ && !term_index_->covers(ordered_)) term_index_.reset();
    if (!term_index_ && ++searches_without_index_ >= 2) {
      term_index_.emplace(ordered_);
      searches_without_index_ = 0;
    }
    if (term_index_) index = &*term_index_;
  }
  std::vector<RankHit> lexical = Ranker::rank(*docs, terms, query, index);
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

  // Fusion keyed by meeting id: every contribution in the order it counts
  // (lexical ranks, then semantic ones), gathered by id with a stable sort so
  // that each id's sum is taken in that order.
  struct Fused {
    std::string_view id;
    double score = 0;
    const RankHit* lexical = nullptr;
    const NotesDocument* document = nullptr;
    bool semantic = false;
  };
  std::vector<Fused> parts;
  parts.reserve(lexical.size() + semantic.ids.size());
  for (std::size_t r = 0; r < lexical.size(); ++r) {
    parts.push_back({lexical[r].document->id_text, 1.0 / (kFusionRank + static_cast<double>(r)),
                     &lexical[r], lexical[r].document, false});
  }
  for (std::size_t r = 0; r < semantic.ids.size(); ++r) {
    parts.push_back(
        {semantic.ids[r], kSemanticWeight / (kFusionRank + static_cast<double>(r)), {}, {}, true});
  }
  // Gathered by id, each id's contributions in the order they count: a
  // sort by the ids' first eight bytes (enough to tell ids apart but for
  // rare ties) and their place among the contributions.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_id;
  by_id.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i)
    by_id.emplace_back(id_prefix(parts[i].id), static_cast<std::uint32_t>(i));
  std::sort(by_id.begin(), by_id.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    if (int c = parts[x.second].id.compare(parts[y.second].id); c != 0) return c < 0;
    return x.second < y.second;
  });
  std::vector<Fused> order;
  order.reserve(by_id.size());
  for (const auto& [key, i] : by_id) {
    const Fused& part = parts[i];
    if (order.empty() || order.back().id != part.id) {
      order.push_back({part.id, 0, nullptr, nullptr, false});
    }
    Fused& f = order.back();
    f.score += part.score;
    if (!f.lexical && part.lexical) {
      f.lexical = part.lexical;
      f.document = part.document;
    }
    f.semantic = f.semantic || part.semantic;
  }
  // Semantic-only ids are found among the candidates; ids that are not
  // there are dropped.
  if (std::any_of(order.begin(), order.end(), [](const Fused& f) { return !f.document; })) {
    for (const DocumentRef& doc : *docs) {
      for (const std::string& id : semantic.ids) {
        if (id != doc->id_text) continue;
        auto at = std::lower_bound(order.begin(), order.end(), std::string_view(id),
                                   [](const Fused& f, std::string_view v) { return f.id < v; });
        if (at != order.end() && at->id == id && !at->document) at->document = doc.get();
      }
    }
  }
  std::erase_if(order, [](const Fused& f) { return f.document == nullptr; });
  // Highest fused score first, equal scores by id (each id is there once).
  std::sort(order.begin(), order.end(), [](const Fused& x, const Fused& y) {
    auto c = std::strong_order(x.score, y.score);
    return c != 0 ? c > 0 : x.id < y.id;
  });

  // Page over the fused order first; only the hits shown are built (their
  // summaries and snippets cost far more than ranking).
  Page<std::size_t> window = paginate(std::vector<std::size_t>(order.size()), args, 10, 50);
  Page<SearchHit> page;
  page.total = window.total;
  page.offset = window.offset;
  page.next_offset = window.next_offset;
  page.unreadable_files = std::move(window.unreadable_files);
  for (std::size_t i = page.offset; i < page.offset + window.items.size(); ++i) {
    const Fused& f = order[i];
    const NotesDocument& doc = *f.document;
    SearchHit hit;
    hit.meeting = summary_of(doc);
    hit.match = f.lexical && f.semantic ? "both" : f.lexical ? "lexical" : "semantic";
    if (f.lexical) {
      for (std::size_t c = 0; c < f.lexical->chunk_count && c < kSnippetsPerHit; ++c) {
        hit.snippets.push_back(doc.snippet(*f.lexical->chunks[c], terms));
      }
    } else {
      hit.snippets.push_back(
          Snippet{ChunkField::notes, Terms::excerpt(doc.preview, {}, kExcerptChars), {}, {}});
    }
    page.items.push_back(std::move(hit));
  }
  page.semantic = semantic.status;
  return page;
}

}  // namespace orvanel::notes
