#pragma once
// Voice command files on disk: the `Actions` folder of the data directory
// holds one JSON file per approved command, its `Proposed` folder the
// commands that agents proposed and the user has not approved yet.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/records/voice_command.h"

namespace orvanel::records {

struct LoadedActions {
  std::vector<ActionEntry> entries;
  std::vector<InvalidActionFile> invalid;
};

// Reads the command files of `folder` (or of its `Proposed` folder when
// `proposed`): names that are valid UTF-8, do not begin with "." and end in
// ".json", in byte order of their names. A file that cannot be read or is no
// valid command is listed as invalid with the reason (the first problem of a
// command that fails its checks). A folder that cannot be listed, a missing
// one included, gives two empty lists.
LoadedActions load_actions(const std::filesystem::path& folder, bool proposed);

// Checks the command, creates `folder` when needed and writes the command as
// a new file named after it ("search-github.json", then "search-github-2.json"
// ...). An existing file is never replaced, also when another program writes
// into the folder at the same moment: the file appears whole under a name no
// one else has taken. Returns the path written or the reason it was refused.
std::expected<std::filesystem::path, std::string> create_action_in(
    const VoiceAction& action, const std::filesystem::path& folder);

// The file-name stem of a command: its normalized name with spaces as "-",
// at most 48 characters; "action" when nothing is left.
std::string action_slug_for_name(std::string_view name);

// The name a file is shown under in lists: its file name, or "invalid.json"
// when the path has no usable one.
std::string action_file_display_name(const std::filesystem::path& path);

}  // namespace orvanel::records
