#pragma once
// A meeting as the notes search sees it: the record plus the searchable pieces
// cut from it, the people who took part and a short plain-text preview.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orvanel/data/notes/notes_lines.h"
#include "orvanel/data/notes/notes_terms.h"
#include "orvanel/data/notes/tool_records.h"
#include "orvanel/data/records/records.h"

namespace orvanel::notes {

struct NotesDocument {
  // The meeting's record; its transcript lines are kept in `lines` instead
  // (`meeting.lines` stays empty): `full_meeting` puts them back.
  records::Meeting meeting;
  LineBuffer lines;
  std::vector<Chunk> chunks;
  std::vector<std::string> people;  // ascending byte order, no repeats
  std::string preview;              // at most 600 characters
  std::string id_text;              // the meeting id as upper-case text
  std::uint64_t total_length = 0;   // terms of all chunks, repeats counted
  // For each distinct term of the document, the chunks holding it (in chunk
  // order) and how often: ranking looks a term up once per document, not once
  // per chunk. Terms are kept in the order of their 32-bit hashes, their text
  // in one buffer, so that a document of 300 lines costs little memory.
  struct Posting {
    std::uint32_t chunk;
    std::uint32_t count;
  };
  // Each chunk's length and field, side by side, so that scoring need not
  // visit the chunks themselves.
  struct ChunkShape {
    std::uint32_t length;
    ChunkField field;
  };
  std::vector<ChunkShape> chunk_shapes;
  std::string term_chars;                 // the terms, back to back
  std::vector<std::uint32_t> term_ends;   // where each term ends in term_chars
  std::vector<std::uint32_t> term_keys;   // each term's hash
  std::vector<std::uint32_t> term_first;  // its first posting; one more entry at the end
  std::vector<Posting> postings;          // grouped by term
  // Where each occurrence of a term starts in its chunk's folded text, in
  // the order of the postings (term, chunk, place in the chunk): a term's
  // first is the sum of the counts of the postings before its own. Kept in
  // 16 bits: in a chunk longer
  // than that, a position stands for every place it is congruent to.
  using Position = std::uint16_t;
  static constexpr std::size_t kPositionSpan = 65536;
  std::vector<Position> positions;

  std::size_t term_table_size() const { return term_keys.size(); }
  // The place of `term` in the term table; npos when the document does not
  // hold it.
  std::size_t term_index(std::string_view term) const;
  // The first position of the i-th term of the table (a walk over the
  // postings before its own).
  std::uint32_t positions_first(std::size_t i) const {
    std::uint32_t sum = 0;
    for (std::uint32_t k = 0; k < term_first[i]; ++k)
      sum += postings[k].count;
    return sum;
  }
  // The text of the i-th term of the table.
  std::string_view term_at(std::size_t i) const {
    std::uint32_t begin = i == 0 ? 0 : term_ends[i - 1];
    return std::string_view(term_chars).substr(begin, term_ends[i] - begin);
  }
  // The postings of `term`; empty when the document does not hold it.
  std::span<const Posting> postings_of(std::string_view term) const;

  explicit NotesDocument(records::Meeting meeting);
  // The record with its transcript lines.
  records::Meeting full_meeting() const;
  // Chunks point into the document's own text.
  NotesDocument(const NotesDocument&) = delete;
  NotesDocument& operator=(const NotesDocument&) = delete;

 private:
  class TermTable;
  // The text of every chunk but the transcript's, back to back.
  std::string chunk_text_;

 public:

  // The snippet shown for one of this document's chunks.
  Snippet snippet(const Chunk& chunk, const std::vector<std::string>& terms) const;
};

// Documents are immutable once built and shared between the cache and the
// lists handed to callers, so a "copy" is a reference to the same document.
using DocumentRef = std::shared_ptr<const NotesDocument>;

// The status the library derives for a meeting.
MeetingStatus status_of(const records::Meeting& meeting);
// "meeting" or "note"; an absent kind counts as "meeting".
std::string_view kind_word(const records::Meeting& meeting);
// The summary record of a document.
MeetingSummary summary_of(const NotesDocument& doc);
// "mm:ss" below an hour, else "h:mm:ss", of a line's start.
std::string time_stamp(double start);

}  // namespace orvanel::notes
