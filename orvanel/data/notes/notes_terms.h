#pragma once
// Text analysis of the notes search: terms (folded, lightly stemmed runs of
// letters and digits of one script), excerpts around the first hit, and the
// searchable pieces (chunks) cut from a meeting.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/notes/tool_records.h"

namespace orvanel::notes {

struct Terms {
  // Every term of `text` in order of occurrence, repeats kept.
  static std::vector<std::string> of(std::string_view text);
  // Same, for text that is already folded.
  static std::vector<std::string> of_folded(std::string_view folded);
  // The terms of `of` without repeats, each at its first occurrence.
  static std::vector<std::string> query(std::string_view text);
  // At most `max_chars` characters of `text` around the earliest occurrence of
  // any of `terms`, with "…" where text was cut.
  static std::string excerpt(std::string_view text, const std::vector<std::string>& terms,
                             std::size_t max_chars);
};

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

struct Chunk {
  ChunkField field = ChunkField::title;
  std::string text;
  std::string folded;  // the folded text, for phrase matches
  // How often each term occurs. A document moves these into its postings
  // (`NotesDocument::postings_of`) and leaves this empty, so that a term is
  // stored once per document rather than once per chunk.
  TermCounts term_counts;
  std::uint64_t length = 0;  // terms, repeats counted
  std::uint64_t line_start = 0;
  std::uint64_t line_end = 0;

  Chunk(ChunkField field, std::string text, std::uint64_t line_start = 0,
        std::uint64_t line_end = 0);
  // As above, but the terms in order of occurrence go to `terms` (replaced)
  // and `term_counts` stays empty: for a document, which counts them itself.
  Chunk(ChunkField field, std::string text, std::uint64_t line_start, std::uint64_t line_end,
        std::vector<std::string>& terms);
};

}  // namespace orvanel::notes
