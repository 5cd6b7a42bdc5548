#pragma once
// A meeting as the notes search sees it: the record plus the searchable pieces
// cut from it, the people who took part and a short plain-text preview.

#include <memory>
#include <optional>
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
  std::uint32_t folded_size = 0;    // bytes of the document's folded text (below)
  // Each chunk's length (terms), field and where its folded text starts in
  // the folded texts of all chunks back to back (the document's folded
  // text), side by side, so that scoring need not visit the chunks.
  struct ChunkShape {
    std::uint32_t length;
    std::uint32_t folded_start;
    ChunkField field;
  };
  std::vector<ChunkShape> chunk_shapes;
  // The first transcript chunk (the chunk count when there is none): the
  // chunks before it are short, those from it on of about equal size.
  std::uint32_t transcript_chunk = 0;

  // Where the chunks lie in the document's folded text, to find the chunk
  // holding a place of it.
  struct ChunkLayout {
    const ChunkShape* shapes = nullptr;
    std::uint32_t count = 0;
    std::uint32_t folded_size = 0;
    std::uint32_t transcript_chunk = 0;
    std::uint32_t transcript_start = 0;  // where that chunk starts (`folded_size` when none)
    // Chunks per byte before the transcript, and in it.
    float lead_rate = 0;
    float transcript_rate = 0;

    ChunkLayout() = default;
    ChunkLayout(const ChunkShape* shapes, std::uint32_t count, std::uint32_t folded_size,
                std::uint32_t transcript_chunk, std::uint32_t transcript_start)
        : shapes(shapes),
          count(count),
          folded_size(folded_size),
          transcript_chunk(transcript_chunk),
          transcript_start(transcript_start),
          lead_rate(static_cast<float>(transcript_chunk) /
                    static_cast<float>(std::max(transcript_start, 1u))),
          transcript_rate(static_cast<float>(count - transcript_chunk) /
                          static_cast<float>(std::max(folded_size - transcript_start, 1u))) {}

    // The chunk `place` most likely falls in: a share of the short chunks
    // before the transcript, or of the transcript's.
    std::uint32_t guess(std::uint32_t place) const {
      const float g = place >= transcript_start
                          ? static_cast<float>(transcript_chunk) +
                                static_cast<float>(place - transcript_start) * transcript_rate
                          : static_cast<float>(place) * lead_rate;
      // Far from the limits of either type: chunks are fewer than 2^32.
      const auto c = static_cast<std::uint32_t>(std::min(g, static_cast<float>(count)));
      return c < count ? c : (count == 0 ? 0 : count - 1);
    }
    // The chunk holding `place`, not before chunk `from`: the last chunk
    // starting at or before it (chunks without text start where the next
    // one does). Searched from the guess.
    std::uint32_t chunk_holding(std::uint32_t place, std::uint32_t from) const;
  };
  ChunkLayout layout() const {
    return ChunkLayout(chunk_shapes.data(), static_cast<std::uint32_t>(chunk_shapes.size()),
                       folded_size, transcript_chunk,
                       transcript_chunk < chunk_shapes.size()
                           ? chunk_shapes[transcript_chunk].folded_start
                           : folded_size);
  }

  // The document's terms, by their numbers in the shared `TermDictionary`,
  // ascending, in one byte string of numbers in 7-bit groups. Each term's
  // entry: its number less the previous entry's (the first: the number);
  // how often it occurs, doubled, plus one when the count of chunks holding
  // it differs, and then that count (a term seldom occurs twice in a
  // chunk); the chunk of its first occurrence and where that starts in the
  // chunk's folded text; and where each other occurrence starts in the
  // document's folded text, less where the one before it starts.
  std::vector<std::uint8_t> term_bytes;
  // Every 16th entry: its term's number and where the rest of the entry
  // (after the number) starts, for look-ups.
  struct TermJump {
    std::uint32_t id;
    std::uint32_t at;
  };
  std::vector<TermJump> term_jumps;

  // One term's entry, read.
  struct TermEntry {
    std::uint32_t chunks = 0;       // chunks that hold the term
    std::uint32_t occurrences = 0;  // how often it occurs
    const std::uint8_t* places = nullptr;  // where, as described above
  };
  // Moves `at` past the places of an entry that occurs `occurrences` times.
  static void skip_places(const std::uint8_t*& at, std::uint32_t occurrences) {
    skip_varints(at, occurrences + (occurrences > 0));
  }
  // The entry whose counts start at `at` in `term_bytes`.
  TermEntry entry_at(std::uint32_t at) const {
    const std::uint8_t* p = term_bytes.data() + at;
    return read_entry(p);
  }
  // Reads the counts of an entry at `p`, which is left at its places.
  static TermEntry read_entry(const std::uint8_t*& p) {
    TermEntry e;
    const std::uint32_t v = get_varint(p);
    e.occurrences = v >> 1;
    e.chunks = (v & 1) != 0 ? get_varint(p) : e.occurrences;
    e.places = p;
    return e;
  }
  // The entry of the term numbered `id`; none when the document lacks it.
  std::optional<TermEntry> find_term(std::uint32_t id) const;
  // Calls `f(id, at, chunks)` for every term, ascending: `at` for `entry_at`.
  template <typename F>
  void each_term(F&& f) const {
    const std::uint8_t* p = term_bytes.data();
    const std::uint8_t* end = p + term_bytes.size();
    std::uint32_t id = 0;
    while (p != end) {
      id += get_varint(p);
      const auto at = static_cast<std::uint32_t>(p - term_bytes.data());
      const TermEntry e = read_entry(p);
      f(id, at, e.chunks);
      skip_places(p, e.occurrences);
    }
  }
  // The number of distinct terms.
  std::size_t term_count() const { return term_count_; }

  explicit NotesDocument(records::Meeting meeting);
  // The record with its transcript lines.
  records::Meeting full_meeting() const;
  // Chunks point into the document's own text.
  NotesDocument(const NotesDocument&) = delete;
  NotesDocument& operator=(const NotesDocument&) = delete;

 private:
  class TermTable;
  std::size_t term_count_ = 0;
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
