#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "base/scope.h"

namespace base {
namespace {

IoError io_error(std::string_view what, const std::filesystem::path& path, int err) {
  return IoError{fmt::format("{}: {}: {}", what, path.string(), std::strerror(err))};
}

std::string random_suffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s(10, '0');
  for (char& c : s)
    c = kDigits[gen() % 36];
  return s;
}

}  // namespace

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError{fmt::format("write: {}", std::strerror(errno))});
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, IoError> write_file_atomic_with(const std::filesystem::path& path,
                                                    const AtomicProducer& produce, mode_t mode) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir / fmt::format(".{}.tmp-{}", path.filename().string(), random_suffix());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return std::unexpected(io_error("create", temp, errno));
  }
  if (fd < 0) return std::unexpected(io_error("create", temp, EEXIST));

  bool renamed = false;
  ScopeExit cleanup([&] {
    if (fd >= 0) ::close(fd);
    if (!renamed) ::unlink(temp.c_str());
  });

  // The umask may have narrowed the mode; the target gets exactly `mode`.
  if (::fchmod(fd, mode) != 0) return std::unexpected(io_error("chmod", temp, errno));
  if (auto produced = produce(fd); !produced) {
    return std::unexpected(
        IoError{fmt::format("write: {}: {}", path.string(), produced.error().message)});
  }
  if (::fsync(fd) != 0) return std::unexpected(io_error("fsync", temp, errno));
  int closing = std::exchange(fd, -1);
  if (::close(closing) != 0) return std::unexpected(io_error("close", temp, errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return std::unexpected(io_error("rename", path, errno));
  }
  renamed = true;
  // Make the rename itself durable; a failure here leaves a complete file.
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::expected<void, IoError> write_file_atomic(const std::filesystem::path& path,
                                               std::string_view bytes, mode_t mode) {
  return write_file_atomic_with(
      path, [bytes](int fd) { return write_all(fd, bytes); }, mode);
}

std::expected<std::string, IoError> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error("open", path, errno));
  ScopeExit closer([fd] { ::close(fd); });
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace base
