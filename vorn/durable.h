#pragma once
// Small steps shared by the stores that write files durably: directories
// made with their missing parents, unique temporary names, whole writes,
// flushes, and the spelling check of an entry against its canonical name.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "vorn/error.h"
#include "vorn/fd.h"

namespace vorn::durable {

// The nanoseconds since 1970 (0 before), taken once per write.
std::uint64_t wall_nanos();
// A process-wide counter, one value per attempt.
std::uint64_t next_counter();

// Writes all bytes, retrying short and interrupted writes. A write of zero
// bytes fails with "failed to write whole buffer".
SysResult<void> write_all(int fd, std::string_view bytes);
// Flushes a file's data and metadata to the device, retrying interruptions.
int flush_fd(int fd);
// Opens a directory and flushes it; failures are ignored.
void flush_dir(int dir_fd);
void flush_dir_path(const std::string& path);

// Creates `path` and its missing parents with `mode`. The created
// directories, deepest first, are returned so that they can be flushed.
SysResult<std::vector<std::string>> make_dirs(const std::string& path, mode_t mode);

// True when the entry's canonical name (through the open descriptor) ends
// with `name` byte for byte, or when it cannot be told.
bool same_spelling(int fd, std::string_view name);

}  // namespace vorn::durable
