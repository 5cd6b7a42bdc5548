#include "vorn/durable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

namespace vorn::durable {

std::uint64_t wall_nanos() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto n = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::uint64_t next_counter() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

SysResult<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) return std::unexpected(io_error("failed to write whole buffer", EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

int flush_fd(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

void flush_dir(int dir_fd) { (void)flush_fd(dir_fd); }

void flush_dir_path(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)flush_fd(fd);
  ::close(fd);
}

SysResult<std::vector<std::string>> make_dirs(const std::string& path, mode_t mode) {
  std::vector<std::string> missing;
  std::string p = path;
  while (!p.empty() && p != "/") {
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
    std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) break;
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
  std::vector<std::string> created;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) return std::unexpected(os_error(errno));
    created.insert(created.begin(), *it);
  }
  if (!p.empty()) created.push_back(p);  // the nearest ancestor that existed is flushed too
  return created;
}

bool same_spelling(int fd, std::string_view name) {
  char buffer[PATH_MAX];
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(proc.c_str(), buffer, sizeof buffer);
  if (n <= 0) return true;
  std::string_view canonical(buffer, static_cast<std::size_t>(n));
  std::size_t slash = canonical.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? canonical : canonical.substr(slash + 1);
  return last == name;
}

}  // namespace vorn::durable
