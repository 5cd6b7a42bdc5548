#include "front/core/app_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace front::core {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

bool acceptable(const std::vector<std::string>& pieces) {
  if (pieces.empty()) return false;
  for (const auto& p : pieces)
    if (p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos ||
        p.find('\0') != std::string::npos)
      return false;
  return true;
}

std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto slash = s.find('/', start);
    out.emplace_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

// The root's directory and the relative pieces of an "app:/" path.
std::optional<std::pair<std::filesystem::path, std::vector<std::string>>> resolve(
    std::string_view path, const app_file_walk::Roots& roots) {
  if (!path.starts_with("app:/") || roots.empty()) return std::nullopt;
  auto pieces = split(path.substr(5));
  auto root = roots.find(pieces.front());
  if (root == roots.end()) return std::nullopt;
  pieces.erase(pieces.begin());
  return std::pair{root->second, std::move(pieces)};
}

}  // namespace

AppFile::~AppFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> AppFile::read_all() const {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::pread(fd_, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

namespace app_file_walk {

std::optional<AppFile> open(const std::filesystem::path& directory, const std::vector<std::string>& pieces) {
  if (!acceptable(pieces)) return std::nullopt;
  int fd = ::open(directory.c_str(), kDirFlags);
  for (std::size_t i = 0; fd >= 0 && i < pieces.size(); ++i) {
    int next = ::openat(fd, pieces[i].c_str(), i + 1 == pieces.size() ? kFileFlags : kDirFlags);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return AppFile(fd);
}

std::optional<AppFileStamp> stamp(const std::filesystem::path& directory, const std::vector<std::string>& pieces) {
  if (!acceptable(pieces)) return std::nullopt;
  int fd = ::open(directory.c_str(), kDirFlags);
  if (fd < 0) return std::nullopt;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    int next = ::openat(fd, pieces[i].c_str(), kDirFlags);
    ::close(fd);
    if (next < 0) return std::nullopt;
    fd = next;
  }
  struct stat st;
  bool ok = ::fstatat(fd, pieces.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!ok) return std::nullopt;
  return AppFileStamp{static_cast<std::int32_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

std::optional<AppFile> open(std::string_view path, const Roots& roots) {
  auto r = resolve(path, roots);
  if (!r) return std::nullopt;
  return open(r->first, r->second);
}

std::optional<AppFileStamp> stamp(std::string_view path, const Roots& roots) {
  auto r = resolve(path, roots);
  if (!r) return std::nullopt;
  return stamp(r->first, r->second);
}

}  // namespace app_file_walk
}  // namespace front::core
