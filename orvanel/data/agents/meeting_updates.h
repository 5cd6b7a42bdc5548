#pragma once
// Small changes applied to a meeting when its notes arrive: a title from the
// notes' first heading, and the owners of its action items added to its
// participants. (Storing a changed meeting is the store's `upsert_meeting`.)

#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/agents/notes.h"
#include "orvanel/data/records/records.h"

namespace orvanel::agents {

inline constexpr std::size_t kMaxTitleChars = 80;

// The text of the first line starting "# ", without surrounding quotes,
// emphasis marks and end punctuation; at most 80 characters, else its first
// 80 trimmed with "…" appended. None when there is no such heading or nothing
// is left of it.
std::optional<std::string> title_from_notes(std::string_view notes);

// Appends each action item owner (trimmed; not "Unassigned", not "Me") that
// the participants do not already list, byte for byte.
void add_owners_to_participants(records::Meeting& meeting);

// Writes a notes run's outcome onto the meeting: a failure sets only the
// error (earlier notes stay); notes clear it, replace the title when the user
// has not changed it since the run was queued (`queued_title`) and the notes
// give one, and add the owners of their action items to the participants.
void apply_notes_outcome(records::Meeting& meeting, std::string_view queued_title, const NotesOutcome& outcome);

}  // namespace orvanel::agents
