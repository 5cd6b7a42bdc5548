#include "orvanel/data/records_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"
#include "base/scope.h"

namespace orvanel {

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

std::expected<std::string, DataFileError> read_data_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    DataFileError e;
    e.not_found = err == ENOENT;
    e.io_message = std::strerror(err);
    return std::unexpected(std::move(e));
  }
  base::ScopeExit closer([fd] { ::close(fd); });
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(DataFileError{false, std::strerror(errno), std::nullopt});
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace orvanel
