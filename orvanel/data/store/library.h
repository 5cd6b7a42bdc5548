#pragma once
// Operations on the meeting library that the interface's actions share:
// resolving meeting references, copies and removal, the folder list and its
// file `Meetings/folders.json`, combining meetings, export names, task
// references, and handing a finished recording to notes writing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/records/records.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

// How strictly a reference names a meeting.
//  - FirstMatch: a UUID, else the first id (live meeting first, then store
//    order) that starts with the upper-cased prefix.
//  - Unambiguous: for actions that delete meetings: a UUID, or a prefix of
//    at least `kMinDestructivePrefix` characters that exactly one meeting's
//    id starts with.
enum class Resolve : std::uint8_t { FirstMatch, Unambiguous };
inline constexpr std::size_t kMinDestructivePrefix = 4;

std::optional<records::UpperUuid> find_meeting_id(const OrvanelStore& s, std::string_view reference,
                                                  Resolve how = Resolve::FirstMatch);
// A copy of the meeting: the live meeting when its id matches, else the list's.
std::optional<records::Meeting> meeting_snapshot(const OrvanelStore& s, const records::UpperUuid& id);
// Takes the meeting out of the list and deletes its file (failure ignored).
// The live meeting is never removed here.
std::optional<records::Meeting> remove_meeting(OrvanelStore& s, const records::UpperUuid& id);

void add_folder(OrvanelStore& s, std::string_view name);
void remove_folder_name(OrvanelStore& s, std::string_view name);
void dedup_adjacent_folders(OrvanelStore& s);
void save_folders(const OrvanelStore& s);
// The compact JSON array of the folder file.
std::string encode_folders_json(const std::vector<std::string>& folders);

ActionReply op_combine_meetings(OrvanelStore& s, std::string_view references,
                                std::string_view further);

// "2026-03-14 Title.md", characters unsafe in file names replaced by "-".
std::string export_file_name(const records::Meeting& m);

// A meeting and a zero-based notes line: (reference, index) or a single
// "reference-index".
std::optional<std::pair<records::UpperUuid, std::uint64_t>> parse_task_reference(
    const OrvanelStore& s, std::string_view reference, std::string_view index_text);

std::vector<records::UpperUuid> meeting_refs_in_text(const OrvanelStore& s, std::string_view text,
                                                     char separator, std::string_view further,
                                                     Resolve how = Resolve::FirstMatch);

// The base meeting with the other's lines (shifted onto the base's clock),
// participants, end, kind, star and folder merged in; no notes.
records::Meeting merge_meetings(const records::Meeting& base, const records::Meeting& other);
// Hands a finished meeting to notes writing (or finishes it at once when it
// has no lines, or with canned notes in automation runs).
void begin_notes(OrvanelStore& s, records::Meeting meeting);
// "1", "on", "yes", "true" (trimmed, any case) are true; everything else false.
bool parse_bool_setting(std::string_view text);

}  // namespace orvanel::store
