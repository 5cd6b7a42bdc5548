#pragma once
// Files that must never be seen half-written: the bytes go to a new temporary
// file beside the target (created with the final permissions, so a secret is
// never readable by others even for a moment), are flushed to disk, and the
// temporary file is renamed over the target. When anything fails the target
// is left as it was and the temporary file is removed.

#include <sys/types.h>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace base {

struct IoError {
  std::string message;  // "<what failed>: <path>: <system message>"
};

// Writes `bytes` to `path` atomically. `mode` is the new file's permission bits.
std::expected<void, IoError> write_file_atomic(const std::filesystem::path& path,
                                               std::string_view bytes, mode_t mode = 0644);

// Same, with the content produced by `produce`, which writes to the open
// temporary file descriptor and may fail (then nothing is replaced).
using AtomicProducer = std::function<std::expected<void, IoError>(int fd)>;
std::expected<void, IoError> write_file_atomic_with(const std::filesystem::path& path,
                                                    const AtomicProducer& produce,
                                                    mode_t mode = 0644);

// Writes all of `bytes` to `fd`, retrying short writes and interruptions.
std::expected<void, IoError> write_all(int fd, std::string_view bytes);

// Reads a whole file.
std::expected<std::string, IoError> read_file(const std::filesystem::path& path);

}  // namespace base
