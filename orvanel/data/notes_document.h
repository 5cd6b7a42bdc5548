#pragma once
// A meeting as the notes search sees it: the record plus the searchable pieces
// cut from it, the people who took part and a short plain-text preview.

#include <memory>
#include <string>
#include <vector>

#include "orvanel/data/notes_terms.h"
#include "orvanel/data/records.h"
#include "orvanel/data/tool_records.h"

namespace orvanel {

struct NotesDocument {
  Meeting meeting;
  std::vector<Chunk> chunks;
  std::vector<std::string> people;  // ascending byte order, no repeats
  std::string preview;              // at most 600 characters
  std::string id_text;              // the meeting id as upper-case text

  explicit NotesDocument(Meeting meeting);

  // The snippet shown for one of this document's chunks.
  Snippet snippet(const Chunk& chunk, const std::vector<std::string>& terms) const;
};

// Documents are immutable once built and shared between the cache and the
// lists handed to callers, so a "copy" is a reference to the same document.
using DocumentRef = std::shared_ptr<const NotesDocument>;

// The status the library derives for a meeting.
MeetingStatus status_of(const Meeting& meeting);
// "meeting" or "note"; an absent kind counts as "meeting".
std::string_view kind_word(const Meeting& meeting);
// The summary record of a document.
MeetingSummary summary_of(const NotesDocument& doc);
// "mm:ss" below an hour, else "h:mm:ss", of a line's start.
std::string time_stamp(double start);

}  // namespace orvanel
