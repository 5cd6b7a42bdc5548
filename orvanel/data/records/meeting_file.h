#pragma once
// Meeting files: one compact JSON file per meeting in the data directory's
// `Meetings` folder, named by the meeting's upper-case identifier. The main
// program writes them whole (temporary file and rename); orvanel-mcp reads
// them while they may be written.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvanel/data/records/records.h"
#include "orvanel/data/records/records_io.h"

namespace orvanel::records {

// <data_dir>/Meetings/<ID>.json
std::filesystem::path meeting_file_path(const std::filesystem::path& data_dir, const UpperUuid& id);

// Writes the meeting's file (creating `Meetings` when missing). On failure the
// previous file stays whole; the error is for logs only.
std::expected<void, std::string> save_meeting_file(const std::filesystem::path& data_dir,
                                                   const Meeting& m);

// Reads one meeting file.
std::expected<Meeting, DataFileError> read_meeting_file(const std::filesystem::path& path);

// Whether a `Meetings` entry name is taken as a meeting file by the main
// program: valid UTF-8, ends in ".json", not "folders.json", no leading ".".
bool is_meeting_file_name(std::string_view name);

// Every meeting file of the data directory that reads without error, in file
// name order (the main program's start-up load; bad files are passed over).
std::vector<Meeting> load_meeting_files(const std::filesystem::path& data_dir);

// Adds a participant by name: trimmed; empty or "Me" changes nothing; a name
// already listed (byte for byte) is not added again.
void add_participant(Meeting& m, std::string_view name);

}  // namespace orvanel::records
