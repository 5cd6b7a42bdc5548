#include "vorn/testing/secret_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf.h"
#include "vorn/app_dirs.h"
#include "vorn/durable.h"
#include "vorn/fd.h"

namespace vorn::testing {
namespace {

SysError failure(std::string_view what, const std::string& path, int error) {
  return SysError::failed("secrets: " + std::string(what) + " " + path + ": " + os_error_text(error))
      .with_os_error(error);
}

SysError not_regular(std::string_view name) {
  return SysError::failed("secrets: " + std::string(name) + " is not a regular file, refusing");
}

// The root check; the root opened when it exists.
SysResult<UniqueFd> check_root(const std::string& root) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) {
    if (errno == ENOENT) return UniqueFd();
    return std::unexpected(failure("stat", root, errno));
  }
  if (S_ISLNK(st.st_mode))
    return std::unexpected(SysError::failed("secrets: the store root " + root + " is a link or reparse point, refusing"));
  if (!S_ISDIR(st.st_mode))
    return std::unexpected(SysError::failed("secrets: the store root " + root + " is not a directory, refusing"));
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(failure("stat", root, errno));
  return UniqueFd(fd);
}

// Absent (false), a regular file (true), or the refusal.
SysResult<bool> check_target(int root, std::string_view name, const std::string& path) {
  struct stat st;
  std::string n(name);
  if (::fstatat(root, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(failure("stat", path, errno));
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(name));
  return true;
}

}  // namespace

SysResult<std::optional<std::string>> SecretFileStore::read(std::string_view name) const {
  if (auto c = check_secret_name(name); !c) return std::unexpected(c.error());
  auto root = check_root(root_);
  if (!root) return std::unexpected(root.error());
  if (!root->valid()) return std::nullopt;
  std::string path = root_ + "/" + std::string(name);
  auto fd = open_at(root->get(), name, O_RDONLY | O_NONBLOCK, 0);
  if (!fd) {
    int e = fd.error().os_error();
    if (e == ENOENT) return std::nullopt;
    struct stat st;
    std::string n(name);
    if (::fstatat(root->get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      return std::unexpected(not_regular(name));
    return std::unexpected(failure("read", path, e));
  }
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(name));
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("read", path, errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (!base::is_valid_utf8(bytes)) return std::unexpected(SysError::failed("secrets: " + std::string(name) + " is not UTF-8"));
  return bytes;
}

SysResult<void> SecretFileStore::keep(std::string_view name, std::string_view value) const {
  if (auto c = check_secret_name(name); !c) return c;
  auto root = check_root(root_);
  if (!root) return std::unexpected(root.error());
  if (!root->valid()) {
    // Owner-only from the moment it exists: never created wider and narrowed after.
    auto made = durable::make_dirs(root_, 0700);
    if (!made) return std::unexpected(failure("create", root_, made.error().os_error()));
    root = check_root(root_);
    if (!root) return std::unexpected(root.error());
    if (!root->valid()) return std::unexpected(failure("create", root_, ENOENT));
    for (const auto& dir : *made) durable::flush_dir_path(dir);
  }
  if (::fchmod(root->get(), 0700) != 0) return std::unexpected(failure("secure", root_, errno));
  std::string path = root_ + "/" + std::string(name);
  if (auto t = check_target(root->get(), name, path); !t) return std::unexpected(t.error());

  std::uint64_t nanos = durable::wall_nanos();
  UniqueFd tmp;
  std::string tmp_name;
  for (int attempt = 0; attempt < 17; ++attempt) {
    tmp_name = "." + std::string(name) + "." + std::to_string(::getpid()) + "." + std::to_string(nanos) + "." +
               std::to_string(durable::next_counter());
    auto fd = open_at(root->get(), tmp_name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd) {
      tmp = std::move(*fd);
      break;
    }
    if (fd.error().os_error() != EEXIST || attempt == 16)
      return std::unexpected(failure("write", root_ + "/" + tmp_name, fd.error().os_error()));
  }
  std::string tmp_path = root_ + "/" + tmp_name;
  auto written = durable::write_all(tmp.get(), value);
  int flush_error = written ? durable::flush_fd(tmp.get()) : 0;
  int close_error = ::close(tmp.release()) == 0 ? 0 : errno;
  if (!written || flush_error != 0 || close_error != 0) {
    int e = !written ? written.error().os_error() : (flush_error != 0 ? flush_error : close_error);
    ::unlinkat(root->get(), tmp_name.c_str(), 0);
    durable::flush_dir(root->get());
    return std::unexpected(failure("write", tmp_path, e));
  }
  std::string n(name);
  if (::renameat(root->get(), tmp_name.c_str(), root->get(), n.c_str()) != 0) {
    int e = errno;
    ::unlinkat(root->get(), tmp_name.c_str(), 0);
    durable::flush_dir(root->get());
    return std::unexpected(failure("rename", path, e));
  }
  durable::flush_dir(root->get());
  return {};
}

SysResult<void> SecretFileStore::forget(std::string_view name) const {
  if (auto c = check_secret_name(name); !c) return c;
  auto root = check_root(root_);
  if (!root) return std::unexpected(root.error());
  if (!root->valid()) return {};
  std::string path = root_ + "/" + std::string(name);
  auto present = check_target(root->get(), name, path);
  if (!present) return std::unexpected(present.error());
  if (!*present) return {};
  std::string n(name);
  if (::unlinkat(root->get(), n.c_str(), 0) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(failure("remove", path, errno));
  }
  durable::flush_dir(root->get());
  return {};
}

}  // namespace vorn::testing
