#include "orvanel/data/records/records_io.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"
#include "base/scope.h"

namespace orvanel::records {

mode_t default_file_mode() {
  // The mask can only be read by setting it, which would race with files
  // created meanwhile on other threads; the kernel reports it here instead.
  mode_t mask = 022;
  if (auto status = base::read_file("/proc/self/status")) {
    std::string_view text = *status;
    constexpr std::string_view kField = "\nUmask:";
    if (std::size_t at = text.find(kField); at != std::string_view::npos) {
      std::string_view rest = text.substr(at + kField.size());
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
      unsigned value = 0;
      auto r = std::from_chars(rest.data(), rest.data() + rest.size(), value, 8);
      if (r.ec == std::errc() && r.ptr != rest.data()) mask = static_cast<mode_t>(value & 0777);
    }
  }
  return 0666 & ~mask;
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::string_view bytes) {
  return atomic_write(path, bytes, default_file_mode());
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::string_view bytes, mode_t mode) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  if (auto r = base::write_file_atomic(path, bytes, mode); !r)
    return std::unexpected(std::move(r.error().message));
  return {};
}

std::expected<std::string, DataFileError> read_data_file_at(int dir_fd, const char* name,
                                                            std::uintmax_t limit) {
  auto fail = [](int err) {
    DataFileError e;
    e.not_found = err == ENOENT;
    e.io_message = std::strerror(err);
    return std::unexpected(std::move(e));
  };
  int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  base::ScopeExit close_fd([fd] { ::close(fd); });
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(DataFileError{false, "not a regular file", {}});
  auto too_large = [&] {
    return std::unexpected(DataFileError{
        false, fmt::format("larger than {} MiB, the most a data file may hold", limit >> 20), {}});
  };
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return too_large();
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    // The file may have grown since it was measured.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) return too_large();
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::expected<std::string, DataFileError> read_data_file(const std::filesystem::path& path,
                                                         std::uintmax_t limit) {
  return read_data_file_at(AT_FDCWD, path.c_str(), limit);
}

}  // namespace orvanel::records
