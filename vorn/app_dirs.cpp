#include "vorn/app_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/ascii.h"
#include "grants/checks.h"

namespace vorn {

AppDirectories::~AppDirectories() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

SysResult<UniqueFd> AppDirectories::dir_fd(AppDir dir) const {
  int fd = fds_[static_cast<std::size_t>(dir)];
  if (fd < 0) return std::unexpected(fs_os_error(ENOENT));
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return std::unexpected(fs_os_error(errno));
  return UniqueFd(copy);
}

bool is_staging_name(std::string_view name) { return base::ascii_iequals(name, kStagingName); }

SysResult<AppPath> AppPath::parse(std::string_view text) {
  if (!text.starts_with("app:/")) return std::unexpected(fs_error("cannot mix app and native paths"));
  std::string_view rest = text.substr(5);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = rest.find('/', start);
    pieces.push_back(rest.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  AppPath out;
  bool known = false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (pieces[0] == kAppDirNames[i]) {
      out.dir = static_cast<AppDir>(i);
      known = true;
    }
  }
  if (!known) return std::unexpected(fs_error("unknown app directory"));
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    std::string_view s = pieces[i];
    if (s == "." || s == ".." || s.find('\0') != std::string_view::npos)
      return std::unexpected(fs_error("app path contains traversal or NUL"));
    out.segments.emplace_back(s);
  }
  if (!out.segments.empty() && is_staging_name(out.segments[0]))
    return std::unexpected(fs_error("app path names the host's staging directory"));
  return out;
}

SysResult<UniqueFd> open_at(int dir, std::string_view name, int flags, unsigned mode) {
  if (name.find('\0') != std::string_view::npos) return std::unexpected(io_error("NUL in path", EINVAL));
  std::string copy(name);
  int fd;
  do {
    fd = ::openat(dir, copy.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(os_error(errno));
  return UniqueFd(fd);
}

SysResult<SharedAppDirectories> open_app_root(std::string_view data, std::string_view cache, std::string_view tmp) {
  std::array<std::string_view, 3> given{data, cache, tmp};
  std::array<UniqueFd, 3> fds;
  std::array<std::string, 3> paths;
  for (std::size_t i = 0; i < 3; ++i) {
    if (given[i].empty() || given[i][0] != '/') return std::unexpected(fs_error("app directory must be absolute"));
    std::string path(given[i]);
    if (path.find('\0') != std::string::npos) return std::unexpected(fs_error("app directory must be absolute"));
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(fs_os_error(errno));
    fds[i].reset(fd);
    char resolved[PATH_MAX];
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(proc.c_str(), resolved, sizeof resolved - 1);
    if (n < 0) {
      if (::realpath(path.c_str(), resolved) == nullptr) return std::unexpected(fs_os_error(errno));
      paths[i] = resolved;
    } else {
      paths[i].assign(resolved, static_cast<std::size_t>(n));
    }
  }
  std::array<int, 3> raw{fds[0].release(), fds[1].release(), fds[2].release()};
  return std::make_shared<const AppDirectories>(raw, std::move(paths));
}

SysResult<ParentDir> open_parent(const AppDirectories& dirs, std::string_view path) {
  auto parsed = AppPath::parse(path);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->segments.empty()) return std::unexpected(fs_error("operation needs a path below the app root"));
  auto dir = dirs.dir_fd(parsed->dir);
  if (!dir) return std::unexpected(dir.error());
  UniqueFd current = std::move(*dir);
  for (std::size_t i = 0; i + 1 < parsed->segments.size(); ++i) {
    auto next = open_at(current.get(), parsed->segments[i], O_RDONLY | O_DIRECTORY, 0600);
    if (!next) return std::unexpected(fs_os_error(next.error().os_error()));
    current = std::move(*next);
  }
  return ParentDir{std::move(current), parsed->segments.back()};
}

SysResult<UniqueFd> open_app_path(const AppDirectories& dirs, std::string_view path) {
  auto parsed = AppPath::parse(path);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->segments.empty()) return dirs.dir_fd(parsed->dir);
  auto parent = open_parent(dirs, path);
  if (!parent) return std::unexpected(parent.error());
  auto fd = open_at(parent->dir.get(), parent->leaf, O_RDONLY | O_NONBLOCK, 0600);
  if (!fd) return std::unexpected(fs_os_error(fd.error().os_error()));
  return std::move(*fd);
}

SysResult<UniqueFd> open_app_file_for_read(const AppDirectories& dirs, const grants::GrantTable& table,
                                           std::string_view path) {
  auto parsed = AppPath::parse(path);
  if (!parsed) return std::unexpected(parsed.error());
  if (!grants::grants_allow(table, grants::GrantRequest::named(grants::RequestKind::FsRead, path)))
    return std::unexpected(SysError::denied("fs.read"));
  auto fd = open_app_path(dirs, path);
  if (!fd) return std::unexpected(fd.error());
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(fs_os_error(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(fs_error("read needs a regular file"));
  return std::move(*fd);
}

SysResult<std::string> read_to_end_limited(UniqueFd fd, std::uint64_t limit, const std::function<bool()>& abandoned) {
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(io_error("read needs a regular file", EINVAL));
  if (static_cast<std::uint64_t>(st.st_size) > limit) return std::unexpected(io_error(kByteLimitMessage, EFBIG));
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    if (abandoned && abandoned()) return std::unexpected(io_error("read abandoned", EINTR));
    std::uint64_t allowed = limit - out.size() + 1;
    std::size_t want = allowed < sizeof buffer ? static_cast<std::size_t>(allowed) : sizeof buffer;
    ssize_t n = ::read(fd.get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) return std::unexpected(io_error(kByteLimitMessage, EFBIG));
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace vorn
