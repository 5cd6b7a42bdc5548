#pragma once
// The dictation history file, `history.json`: a compact JSON array of
// entries, newest first, at most 200. The main program is the only writer and
// rewrites the whole file after every change; both programs read it.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvanel/data/records/records.h"
#include "orvanel/data/records/records_io.h"

namespace orvanel::records {

inline constexpr std::size_t kHistoryLimit = 200;

std::filesystem::path history_file_path(const std::filesystem::path& data_dir);

// Reads `history.json`: a missing file is `not_found`, a damaged one the
// system's or the reader's error.
std::expected<std::vector<HistoryEntry>, DataFileError> read_history_file(
    const std::filesystem::path& path);

// The main program's start-up read: a missing file gives an empty list; a
// file that cannot be read or parsed is moved aside as
// `history.json.corrupt` (replacing an older one) and the list starts empty.
std::vector<HistoryEntry> load_history_for_app(const std::filesystem::path& data_dir);

// Writes the whole list; on failure the previous file stays whole.
std::expected<void, std::string> write_history_file(const std::filesystem::path& data_dir,
                                                    const std::vector<HistoryEntry>& entries);

// A finished dictation: inserted first, the list cut to 200 entries.
void add_history_entry(std::vector<HistoryEntry>& entries, HistoryEntry entry);
// Removes every entry whose id is the trimmed text read as a UUID (in any of
// the accepted forms); a text that is no UUID removes nothing.
void delete_history_entries(std::vector<HistoryEntry>& entries, std::string_view id_text);

}  // namespace orvanel::records
