#pragma once
// Whole-file reads and writes of the data directory's files. Every write goes
// through a new, uniquely named temporary file beside the target (its name
// begins with "." so no reader takes it for a data file), created with the
// final permissions, and a rename over the target: a reader sees the old
// file or the new one whole, never a part, and two writers never share a
// temporary file.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"

namespace orvanel::records {

// File names of the data directory.
inline constexpr std::string_view kMeetingsFolder = "Meetings";
inline constexpr std::string_view kHistoryFile = "history.json";
inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kActionsFolder = "Actions";
inline constexpr std::string_view kProposedFolder = "Proposed";

// The permissions of a new file: 0666 less the process's file-creation
// mask, so that a user who keeps new files private (umask 077) also gets
// private meeting, history and command files.
mode_t default_file_mode();

// Creates the parent folder with its missing ancestors, then replaces `path`
// with `bytes` atomically. `mode` is the file's permission bits from the
// moment the temporary file exists (the default permissions for new files
// when not given). The error is the failure's text.
std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::string_view bytes);
std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::string_view bytes, mode_t mode);

// Why a data file could not be used: it is missing, the system refused to
// read it (`io_message` is the system's text), or its text is not a valid
// record (`json`).
struct DataFileError {
  bool not_found = false;
  std::string io_message;
  std::optional<json::Error> json;

  // The system's text or the reader's full message.
  std::string text() const { return json ? json->text() : io_message; }
};

// The most a data file may hold.
inline constexpr std::uintmax_t kDataFileLimit = std::uintmax_t{64} << 20;

// Reads a whole data file; a missing file gives `not_found`. Opening never
// blocks (a FIFO named like a data file is refused, not waited on), only a
// regular file is read (checked on the open descriptor, so a link to a device
// is refused too), and a file larger than `limit` is refused whole.
std::expected<std::string, DataFileError> read_data_file(const std::filesystem::path& path,
                                                         std::uintmax_t limit = kDataFileLimit);
// The same for the file `name` of the folder open as `dir_fd`.
std::expected<std::string, DataFileError> read_data_file_at(int dir_fd, const char* name,
                                                            std::uintmax_t limit = kDataFileLimit);

}  // namespace orvanel::records
