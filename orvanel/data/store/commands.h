#pragma once
// Voice-command files: saving, deleting, approving proposals and finding an
// entry by reference. Files are only ever written inside the data
// directory's `Actions` folder (or its `Proposed` folder), under names that
// are plain file names.

#include <optional>
#include <string_view>

#include "orvanel/data/records/dates.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

// The reference names the entry: its path text, its file name or its
// command's name, byte for byte.
bool entry_matches_ref(std::string_view reference, const records::ActionEntry& entry);

ActionReply op_save_command(OrvanelStore& s, std::string_view json, std::string_view reference,
                            records::CfDate now);
ActionReply op_delete_command(OrvanelStore& s, std::string_view reference);
ActionReply op_approve_proposal(OrvanelStore& s, std::string_view reference, records::CfDate now);
std::optional<records::ActionEntry> find_command_entry(const OrvanelStore& s,
                                                       std::string_view reference);

// Whether a text is a plain command file name: not empty, valid UTF-8, no
// "/" or NUL, not "." or "..", not hidden, ending in ".json".
bool is_safe_command_file_name(std::string_view name);

}  // namespace orvanel::store
