#include "vorn/kv.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/utf.h"
#include "grants/checks.h"
#include "vorn/app_dirs.h"
#include "vorn/durable.h"

namespace vorn {
namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

SysError scope_error(std::string_view scope) {
  return SysError::invalid("`" + std::string(scope) + "` is not a kv scope ([a-z0-9._-]{1,64})");
}

SysResult<void> check_key(std::string_view key) {
  if (key.empty() || key.size() > kKvMaxKey)
    return std::unexpected(SysError::invalid("a kv key is 1..=128 bytes, got " + std::to_string(key.size())));
  return {};
}

SysResult<void> check_value(std::string_view value) {
  if (value.size() > kKvMaxValue)
    return std::unexpected(
        SysError::invalid("a kv value is at most 16777216 bytes, got " + std::to_string(value.size())));
  return {};
}

SysError kv_failure(std::string_view what, const std::string& path, int error) {
  return SysError::failed("kv: " + std::string(what) + " " + path + ": " + os_error_text(error)).with_os_error(error);
}

// The scope checks of every file-store operation. `scope_dir` is opened when
// the scope directory exists (and is invalid otherwise).
struct ScopeDirs {
  UniqueFd root;
  UniqueFd scope;
};

SysResult<ScopeDirs> check_scope(const std::string& root, std::string_view scope) {
  if (!grants::is_scope_name(scope)) return std::unexpected(scope_error(scope));
  ScopeDirs out;
  struct stat st;
  if (::lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return std::unexpected(SysError::failed("kv: the store root " + root + " is a symlink, refusing"));
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return out;  // absent or not examinable: accepted
  out.root.reset(fd);
  std::string name(scope);
  if (::fstatat(out.root.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return out;
  if (S_ISLNK(st.st_mode)) return std::unexpected(SysError::failed("kv: scope " + name + " is a symlink, refusing"));
  auto dir = open_at(out.root.get(), name, O_RDONLY | O_DIRECTORY, 0);
  if (!dir) return out;
  if (!durable::same_spelling(dir->get(), name))
    return std::unexpected(SysError::failed("kv: scope " + name + " exists under another spelling, refusing"));
  out.scope = std::move(*dir);
  return out;
}

bool mem_scope_ok(std::string_view scope) { return grants::is_scope_name(scope); }

}  // namespace

std::string base32_encode(std::string_view bytes) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 5) {
      out += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
  return out;
}

std::optional<std::string> base32_decode(std::string_view text) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    std::size_t v = kAlphabet.find(c);
    if (v == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      out += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

SysResult<void> check_kv_access(const grants::GrantTable& table, std::string_view scope,
                                std::optional<std::string_view> key) {
  if (!grants::grants_allow(table, grants::GrantRequest::named(grants::RequestKind::StorageKv, scope)))
    return std::unexpected(SysError::denied("storage.kv"));
  if (!grants::is_scope_name(scope)) return std::unexpected(scope_error(scope));
  if (key) return check_key(*key);
  return {};
}

SysResult<std::optional<std::string>> FileStore::read(std::string_view scope, std::string_view key) const {
  auto dirs = check_scope(root_, scope);
  if (!dirs) return std::unexpected(dirs.error());
  if (auto k = check_key(key); !k) return std::unexpected(k.error());
  if (!dirs->scope.valid()) return std::nullopt;
  std::string name = base32_encode(key);
  std::string path = root_ + "/" + std::string(scope) + "/" + name;
  auto fd = open_at(dirs->scope.get(), name, O_RDONLY | O_NONBLOCK, 0);
  if (!fd) {
    int e = fd.error().os_error();
    if (e == ENOENT) return std::nullopt;
    struct stat st;
    if (::fstatat(dirs->scope.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      return std::unexpected(
          SysError::failed("kv: " + std::string(scope) + "/" + std::string(key) + " is not a regular file, refusing"));
    return std::unexpected(kv_failure("stat", path, e));
  }
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(kv_failure("stat", path, errno));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(
        SysError::failed("kv: " + std::string(scope) + "/" + std::string(key) + " is not a regular file, refusing"));
  if (!durable::same_spelling(fd->get(), name)) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(kv_failure("read", path, errno));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

SysResult<void> FileStore::write(std::string_view scope, std::string_view key, std::string_view value) const {
  auto dirs = check_scope(root_, scope);
  if (!dirs) return std::unexpected(dirs.error());
  if (auto k = check_key(key); !k) return k;
  if (auto v = check_value(value); !v) return v;
  std::string scope_name(scope);
  std::string scope_path = root_ + "/" + scope_name;
  std::vector<std::string> created;
  if (!dirs->root.valid()) {
    auto made = durable::make_dirs(root_, 0700);
    if (!made) return std::unexpected(kv_failure("create", scope_path, made.error().os_error()));
    created = std::move(*made);
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(kv_failure("create", scope_path, errno));
    dirs->root.reset(fd);
  }
  bool scope_created = false;
  if (!dirs->scope.valid()) {
    if (::mkdirat(dirs->root.get(), scope_name.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(kv_failure("create", scope_path, errno));
    scope_created = true;
    auto opened = open_at(dirs->root.get(), scope_name, O_RDONLY | O_DIRECTORY, 0);
    if (!opened) return std::unexpected(kv_failure("create", scope_path, opened.error().os_error()));
    dirs->scope = std::move(*opened);
  }
  (void)::fchmod(dirs->root.get(), 0700);
  (void)::fchmod(dirs->scope.get(), 0700);
  if (scope_created) {
    durable::flush_dir(dirs->scope.get());
    durable::flush_dir(dirs->root.get());
    for (const auto& dir : created) durable::flush_dir_path(dir);
  }

  std::string name = base32_encode(key);
  std::uint64_t nanos = durable::wall_nanos();
  UniqueFd tmp;
  std::string tmp_name;
  for (int attempt = 0; attempt < 17; ++attempt) {
    tmp_name = ".tmp." + std::to_string(::getpid()) + "." + std::to_string(nanos) + "." +
               std::to_string(durable::next_counter());
    auto fd = open_at(dirs->scope.get(), tmp_name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd) {
      tmp = std::move(*fd);
      break;
    }
    if (fd.error().os_error() != EEXIST || attempt == 16)
      return std::unexpected(kv_failure("write", scope_path + "/" + tmp_name, fd.error().os_error()));
  }
  std::string tmp_path = scope_path + "/" + tmp_name;
  auto written = durable::write_all(tmp.get(), value);
  int flush_error = written ? durable::flush_fd(tmp.get()) : 0;
  if (!written || flush_error != 0) {
    int e = written ? flush_error : written.error().os_error();
    tmp.reset();
    ::unlinkat(dirs->scope.get(), tmp_name.c_str(), 0);
    if (!written && written.error().message() == "failed to write whole buffer")
      return std::unexpected(SysError::failed("kv: write " + tmp_path + ": failed to write whole buffer"));
    return std::unexpected(kv_failure("write", tmp_path, e));
  }
  tmp.reset();
  if (::renameat(dirs->scope.get(), tmp_name.c_str(), dirs->scope.get(), name.c_str()) != 0) {
    int e = errno;
    ::unlinkat(dirs->scope.get(), tmp_name.c_str(), 0);
    return std::unexpected(kv_failure("rename", scope_path + "/" + name, e));
  }
  durable::flush_dir(dirs->scope.get());
  return {};
}

SysResult<void> FileStore::remove(std::string_view scope, std::string_view key) const {
  auto dirs = check_scope(root_, scope);
  if (!dirs) return std::unexpected(dirs.error());
  if (auto k = check_key(key); !k) return k;
  if (!dirs->scope.valid()) return {};
  std::string name = base32_encode(key);
  std::string path = root_ + "/" + std::string(scope) + "/" + name;
  auto fd = open_at(dirs->scope.get(), name, O_RDONLY | O_NONBLOCK, 0);
  if (!fd) {
    int e = fd.error().os_error();
    if (e == ENOENT || e == ELOOP) return {};
    struct stat st;
    if (::fstatat(dirs->scope.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) return {};
    return std::unexpected(kv_failure("stat", path, e));
  }
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(kv_failure("stat", path, errno));
  if (!S_ISREG(st.st_mode) || !durable::same_spelling(fd->get(), name)) return {};
  if (::unlinkat(dirs->scope.get(), name.c_str(), 0) != 0 && errno != ENOENT)
    return std::unexpected(kv_failure("remove", path, errno));
  durable::flush_dir(dirs->scope.get());
  return {};
}

SysResult<std::vector<std::string>> FileStore::list(std::string_view scope) const {
  auto dirs = check_scope(root_, scope);
  if (!dirs) return std::unexpected(dirs.error());
  std::vector<std::string> keys;
  if (!dirs->scope.valid()) return keys;
  std::string scope_path = root_ + "/" + std::string(scope);
  int copy = ::fcntl(dirs->scope.get(), F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return std::unexpected(kv_failure("list", scope_path, errno));
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    ::close(copy);
    return std::unexpected(kv_failure("list", scope_path, errno));
  }
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view raw = e->d_name;
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(dirs->scope.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        ::closedir(d);
        return std::unexpected(kv_failure("list", scope_path, err));
      }
      regular = S_ISREG(st.st_mode);
    }
    errno = 0;
    if (!regular) continue;
    std::string name = base::sanitize_utf8(raw);
    if (name.empty() || name[0] == '.') continue;
    auto key = base32_decode(name);
    if (!key || !base::is_valid_utf8(*key) || key->empty() || key->size() > kKvMaxKey) continue;
    if (base32_encode(*key) != name) continue;
    keys.push_back(std::move(*key));
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) return std::unexpected(kv_failure("list", scope_path, err));
  std::sort(keys.begin(), keys.end());
  return keys;
}

SysResult<std::optional<std::string>> MemoryKvStore::read(std::string_view scope, std::string_view key) const {
  if (!mem_scope_ok(scope)) return std::unexpected(scope_error(scope));
  if (auto k = check_key(key); !k) return std::unexpected(k.error());
  std::lock_guard guard(lock_);
  auto it = values_.find({std::string(scope), std::string(key)});
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

SysResult<void> MemoryKvStore::write(std::string_view scope, std::string_view key, std::string_view value) const {
  if (!mem_scope_ok(scope)) return std::unexpected(scope_error(scope));
  if (auto k = check_key(key); !k) return k;
  if (auto v = check_value(value); !v) return v;
  std::lock_guard guard(lock_);
  values_[{std::string(scope), std::string(key)}] = std::string(value);
  return {};
}

SysResult<void> MemoryKvStore::remove(std::string_view scope, std::string_view key) const {
  if (!mem_scope_ok(scope)) return std::unexpected(scope_error(scope));
  if (auto k = check_key(key); !k) return k;
  std::lock_guard guard(lock_);
  values_.erase({std::string(scope), std::string(key)});
  return {};
}

SysResult<std::vector<std::string>> MemoryKvStore::list(std::string_view scope) const {
  if (!mem_scope_ok(scope)) return std::unexpected(scope_error(scope));
  std::lock_guard guard(lock_);
  std::vector<std::string> keys;
  for (const auto& [pair, value] : values_)
    if (pair.first == scope) keys.push_back(pair.second);
  return keys;
}

namespace {
const SysError& unavailable_error() {
  static const SysError e = SysError::failed(
      "kv: no durable base directory (neither HOME nor XDG_DATA_HOME provides an absolute path); construct "
      "FileStore::new(dir) with a directory of your own");
  return e;
}
}  // namespace

SysResult<std::optional<std::string>> UnavailableKvStore::read(std::string_view, std::string_view) const {
  return std::unexpected(unavailable_error());
}
SysResult<void> UnavailableKvStore::write(std::string_view, std::string_view, std::string_view) const {
  return std::unexpected(unavailable_error());
}
SysResult<void> UnavailableKvStore::remove(std::string_view, std::string_view) const {
  return std::unexpected(unavailable_error());
}
SysResult<std::vector<std::string>> UnavailableKvStore::list(std::string_view) const {
  return std::unexpected(unavailable_error());
}

SharedKvStore default_kv_store(std::string_view identity) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  } else {
    return std::make_shared<UnavailableKvStore>();
  }
  return std::make_shared<FileStore>(base + "/" + std::string(identity) + "/kv");
}

}  // namespace vorn
