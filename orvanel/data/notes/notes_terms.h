#pragma once
// Text analysis of the notes search: terms (folded, lightly stemmed runs of
// letters and digits of one script), excerpts around the first hit, and the
// searchable pieces (chunks) cut from a meeting.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/notes/notes_lines.h"
#include "orvanel/data/notes/tool_records.h"
#include "orvanel/data/records/records.h"

namespace orvanel::notes {

struct Terms {
  // Every term of `text` in order of occurrence, repeats kept.
  static std::vector<std::string> of(std::string_view text);
  // Same, for text that is already folded.
  static std::vector<std::string> of_folded(std::string_view folded);
  // Every run of letters and digits of folded text, in order: where it
  // starts and ends (bytes of `folded`) and its term, empty for a run that
  // makes no term (only marks).
  struct Run {
    std::uint32_t begin;
    std::uint32_t end;
    std::string term;
  };
  static std::vector<Run> runs_of_folded(std::string_view folded);
  // The terms of `of` without repeats, each at its first occurrence.
  static std::vector<std::string> query(std::string_view text);
  // At most `max_chars` characters of `text` around the earliest occurrence of
  // any of `terms`, with "…" where text was cut.
  static std::string excerpt(std::string_view text, const std::vector<std::string>& terms,
                             std::size_t max_chars);
};

// Every term met by this process, each with a number that stays its own for
// the life of the process: documents keep numbers, not texts, so that a term
// is stored once however many meetings hold it. Safe to use from several
// threads at once (documents are made in parallel). Numbers are not dense
// and their order is no order of the texts.
class TermDictionary {
 public:
  static TermDictionary& shared();

  // The number of `term`, given it now when it has none.
  std::uint32_t intern(std::string_view term);
  // The numbers of many terms at once, into `out`, given the `term_hash` of
  // each (fewer locks than one by one).
  void intern_all(std::span<const std::string_view> terms, std::span<const std::uint32_t> hashes,
                  std::uint32_t* out);
  // The number of `term` when it has one.
  std::optional<std::uint32_t> find(std::string_view term) const;
  // The text of a number handed out by `intern`.
  std::string text(std::uint32_t id) const;
  // One more than the largest number handed out so far.
  std::uint32_t bound() const;

  TermDictionary();
  ~TermDictionary();
  TermDictionary(const TermDictionary&) = delete;
  TermDictionary& operator=(const TermDictionary&) = delete;

 private:
  struct Shard;
  static constexpr unsigned kShardBits = 6;
  std::unique_ptr<Shard[]> shards_;
};

// The hash of a term the dictionary files it by (FNV-1a, 32 bits).
std::uint32_t term_hash(std::string_view term);

// Unsigned numbers in 7-bit groups, low group first, the high bit of a byte
// set while more follow.
inline void put_varint(std::vector<std::uint8_t>& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}
inline std::uint32_t get_varint(const std::uint8_t*& at) {
  std::uint32_t v = *at & 0x7F;
  for (unsigned shift = 7; *at++ & 0x80; shift += 7)
    v |= static_cast<std::uint32_t>(*at & 0x7F) << shift;
  return v;
}
inline std::size_t varint_size(std::uint32_t v) {
  std::size_t n = 1;
  for (; v >= 0x80; v >>= 7)
    ++n;
  return n;
}
// Moves `at` past `n` numbers.
inline void skip_varints(const std::uint8_t*& at, std::uint32_t n) {
  while (n > 0)
    n -= (*at++ & 0x80) == 0;
}

// Term counts of one chunk, sorted by term for look-ups.
class TermCounts {
 public:
  TermCounts() = default;
  explicit TermCounts(std::vector<std::string> terms);

  std::uint32_t count(std::string_view term) const;
  bool contains(std::string_view term) const { return count(term) != 0; }
  std::size_t distinct() const { return entries_.size(); }
  const std::vector<std::pair<std::string, std::uint32_t>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::uint32_t>> entries_;
};

// One term of a chunk and where its run starts in the chunk's folded text.
struct PlacedTerm {
  std::string term;
  std::uint32_t at;
};

struct Chunk {
  ChunkField field = ChunkField::title;
  // Whether the text is plain ASCII: its folded form is then its lower-case
  // form, byte for byte.
  bool ascii = true;
  std::uint32_t length = 0;       // terms, repeats counted
  std::uint32_t folded_size = 0;  // bytes of the folded text
  std::uint32_t line_start = 0;
  std::uint32_t line_end = 0;

  Chunk(ChunkField field, std::string text, std::uint64_t line_start = 0,
        std::uint64_t line_end = 0);
  // A chunk over `text`, which must outlive it; the terms in order of
  // occurrence, with where they start in the folded text, go to `terms`
  // (replaced) and `term_counts` stays empty: for a document, which counts
  // them itself.
  Chunk(ChunkField field, std::string_view text, std::uint64_t line_start, std::uint64_t line_end,
        std::vector<PlacedTerm>& terms);
  // A transcript chunk: lines [line_start, line_end) of `lines`, which must
  // outlive it, joined by spaces (read in place from the buffer).
  Chunk(const LineBuffer& lines, std::uint64_t line_start, std::uint64_t line_end,
        std::vector<PlacedTerm>& terms);

  // The chunk's text.
  std::string text() const;
  std::string_view text_view() const { return text_; }
  // Its folded text, in place of what `out` held.
  void fold_into(std::string& out) const;
  // For an ASCII chunk: whether its folded text holds `want` at byte `at`.
  bool ascii_folded_holds(std::size_t at, std::string_view want) const;
  std::string folded() const {
    std::string out;
    fold_into(out);
    return out;
  }
  // How often each term occurs, for a chunk made on its own (that owns its
  // text); empty for a document's chunks, whose document keeps their terms.
  const TermCounts& term_counts() const;

 private:
  void place_terms(std::vector<PlacedTerm>& terms);

  // What a chunk made on its own keeps.
  struct Own {
    std::string text;
    TermCounts counts;
  };
  std::string_view text_;
  std::unique_ptr<const Own> own_;
};

}  // namespace orvanel::notes
