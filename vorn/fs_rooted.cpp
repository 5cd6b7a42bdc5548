// The operations of the application file system on resolved paths.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/ascii.h"
#include "base/utf.h"
#include "grants/words.h"
#include "vorn/durable.h"
#include "vorn/fs.h"
#include "vorn/staging.h"
#include "vorn/storage_limit.h"

namespace vorn {
namespace {

SysError fs_text(std::string_view text, int error = EIO) {
  return SysError::failed("filesystem: " + std::string(text)).with_os_error(error);
}
// A failure of a step, carried with its system text under "filesystem: ".
SysError fs_wrap(const SysError& e) {
  if (e.message().starts_with("filesystem: ")) return e;
  return SysError::failed("filesystem: " + e.message()).with_os_error(e.os_error());
}

std::uint64_t read_cap() {
  std::uint64_t limit = storage_result_limit();
  return limit < 13 ? 0 : (limit - 13) / 4 * 3;
}

SysResult<std::string> random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t got = 0;
  while (got < bytes) {
    ssize_t n = ::getrandom(raw.data() + got, std::min<std::size_t>(bytes - got, 256), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fs_os_error(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// ASCII digits with an optional "+" (and "-" when signed) into a number
// whose magnitude is at most `max`.
std::optional<std::int64_t> parse_whole(std::string_view t, bool allow_minus, std::uint64_t max) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || (allow_minus && t[0] == '-'))) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (max - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
}

struct RangeRequest {
  std::uint64_t position = 0;
  std::uint64_t length = 0;
  std::optional<std::pair<std::int64_t, std::uint64_t>> expect;  // modifiedMs, size
};

constexpr std::uint64_t kSafe = (1ull << 53) - 1;
constexpr std::string_view kRangeMessage = "readRange needs whole non-negative position and length";

SysResult<RangeRequest> parse_range(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (;;) {
    std::size_t space = text.find(' ', start);
    tokens.push_back(text.substr(start, space == std::string_view::npos ? space : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (tokens.size() != 2 && tokens.size() != 4) return std::unexpected(fs_text(kRangeMessage, EINVAL));
  RangeRequest r;
  auto position = parse_whole(tokens[0], false, kSafe);
  auto length = parse_whole(tokens[1], false, kSafe);
  if (!position || !length) return std::unexpected(fs_text(kRangeMessage, EINVAL));
  r.position = static_cast<std::uint64_t>(*position);
  r.length = static_cast<std::uint64_t>(*length);
  if (tokens.size() == 4) {
    auto modified = parse_whole(tokens[2], true, kSafe);
    auto size = parse_whole(tokens[3], false, kSafe);
    if (!modified || !size) return std::unexpected(fs_text(kRangeMessage, EINVAL));
    r.expect = std::make_pair(*modified, static_cast<std::uint64_t>(*size));
  }
  if (r.length > read_cap()) return std::unexpected(fs_text(kByteLimitMessage, EFBIG));
  return r;
}

SysResult<struct stat> stat_fd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(fs_os_error(errno));
  return st;
}

SysResult<void> require_regular_for_read(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return std::unexpected(fs_text("read needs a regular file: " + os_error_text(EISDIR), EISDIR));
  return std::unexpected(fs_text("read needs a regular file", EINVAL));
}

// The process's advisory locks, by handle.
struct LockTable {
  std::mutex mutex;
  std::uint64_t counter = 0;
  std::unordered_map<std::uint64_t, UniqueFd> files;
};
LockTable& lock_table() {
  static LockTable table;
  return table;
}

SysResult<FsResult> read_file(const RootedPath& path) {
  auto fd = open_leaf(path);
  if (!fd) return std::unexpected(fd.error());
  auto st = stat_fd(fd->get());
  if (!st) return std::unexpected(st.error());
  if (auto r = require_regular_for_read(*st); !r) return std::unexpected(r.error());
  auto bytes = read_to_end_limited(std::move(*fd), read_cap(), nullptr);
  if (!bytes) return std::unexpected(fs_wrap(bytes.error()));
  return FsBytes{std::move(*bytes)};
}

SysResult<FsResult> read_range(const RootedPath& path, std::string_view text) {
  auto range = parse_range(text);
  if (!range) return std::unexpected(range.error());
  auto fd = open_leaf(path);
  if (!fd) return std::unexpected(fd.error());
  auto st = stat_fd(fd->get());
  if (!st) return std::unexpected(st.error());
  if (auto r = require_regular_for_read(*st); !r) return std::unexpected(r.error());
  if (range->expect) {
    FileFacts facts = file_facts(*st);
    if (facts.modified_ms != range->expect->first || facts.size != range->expect->second)
      return std::unexpected(fs_text("ECHANGED: file changed since it was read", ESTALE));
  }
  std::string out;
  if (range->length == 0) return FsBytes{};
  char buffer[65536];
  while (out.size() < range->length) {
    std::uint64_t offset = range->position + out.size();
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
      return std::unexpected(fs_text(kRangeMessage, EINVAL));
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(range->length - out.size(), sizeof buffer));
    ssize_t n = ::pread(fd->get(), buffer, want, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fs_os_error(errno));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return FsBytes{std::move(out)};
}

SysResult<FsResult> write_file(const RootedPath& path, std::string_view bytes, bool append) {
  auto parent = walk_to_parent(path);
  if (!parent) return std::unexpected(parent.error());
  auto fd = open_at(parent->first.get(), parent->second, O_WRONLY | O_NONBLOCK | O_CREAT | (append ? O_APPEND : 0),
                    0600);
  if (!fd) {
    // A pipe without a reader refuses a non-blocking open; it is no file to write either way.
    struct stat st;
    if (::fstatat(parent->first.get(), parent->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode))
      return std::unexpected(fs_text("write needs a regular file", EINVAL));
    return std::unexpected(fs_wrap(fd.error()));
  }
  auto st = stat_fd(fd->get());
  if (!st) return std::unexpected(st.error());
  if (!S_ISREG(st->st_mode)) return std::unexpected(fs_text("write needs a regular file", EINVAL));
  if (!append && ::ftruncate(fd->get(), 0) != 0) return std::unexpected(fs_os_error(errno));
  if (auto w = durable::write_all(fd->get(), bytes); !w) return std::unexpected(fs_wrap(w.error()));
  return std::monostate{};
}

}  // namespace

// Writes through a temporary file in `temp_dir` renamed onto `leaf` in `dest_dir`.
SysResult<void> write_atomically(int temp_dir, int dest_dir, const std::string& leaf, std::string_view bytes) {
  auto hex = random_hex(16);
  if (!hex) return std::unexpected(hex.error());
  std::string temp = ".vorn-" + *hex;
  auto fd = open_at(temp_dir, temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!fd) return std::unexpected(fs_wrap(fd.error()));
  auto fail = [&](SysError e) -> SysResult<void> {
    fd->reset();
    ::unlinkat(temp_dir, temp.c_str(), 0);
    return std::unexpected(fs_wrap(e));
  };
  if (auto w = durable::write_all(fd->get(), bytes); !w) return fail(w.error());
  if (int e = durable::flush_fd(fd->get()); e != 0) return fail(os_error(e));
  fd->reset();
  if (::renameat(temp_dir, temp.c_str(), dest_dir, leaf.c_str()) != 0) return fail(os_error(errno));
  return {};
}

FileFacts file_facts(const struct stat& st) {
  FileFacts f;
  f.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  f.is_file = S_ISREG(st.st_mode);
  f.is_directory = S_ISDIR(st.st_mode);
  f.is_symbolic_link = S_ISLNK(st.st_mode);
  f.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  // Milliseconds rounded toward negative infinity.
  std::int64_t sec = st.st_mtim.tv_sec;
  std::int64_t ms_part = st.st_mtim.tv_nsec / 1000000;
  if (sec > std::numeric_limits<std::int64_t>::max() / 1000 - 1)
    f.modified_ms = std::numeric_limits<std::int64_t>::max();
  else if (sec < std::numeric_limits<std::int64_t>::min() / 1000 + 1)
    f.modified_ms = std::numeric_limits<std::int64_t>::min();
  else
    f.modified_ms = sec * 1000 + ms_part;
  return f;
}

SysResult<std::pair<UniqueFd, std::string>> walk_to_parent(const RootedPath& path) {
  if (path.components.empty())
    return std::unexpected(fs_text("operation needs a path below the " + path.root_name + " root", EINVAL));
  int copy = ::fcntl(path.root.get(), F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return std::unexpected(fs_os_error(errno));
  UniqueFd current(copy);
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
    auto next = open_at(current.get(), path.components[i], O_RDONLY | O_DIRECTORY, 0);
    if (!next) return std::unexpected(fs_wrap(next.error()));
    current = std::move(*next);
  }
  return std::make_pair(std::move(current), path.components.back());
}

SysResult<UniqueFd> open_leaf(const RootedPath& path) {
  if (path.components.empty()) {
    int copy = ::fcntl(path.root.get(), F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return std::unexpected(fs_os_error(errno));
    return UniqueFd(copy);
  }
  auto parent = walk_to_parent(path);
  if (!parent) return std::unexpected(parent.error());
  auto fd = open_at(parent->first.get(), parent->second, O_RDONLY | O_NONBLOCK, 0);
  if (!fd) return std::unexpected(fs_wrap(fd.error()));
  return std::move(*fd);
}

SysResult<void> copy_into(int source, int dest_dir, const std::string& dest_name, bool exclusive) {
  auto src_st = stat_fd(source);
  if (!src_st) return std::unexpected(src_st.error());
  if (S_ISDIR(src_st->st_mode))
    return std::unexpected(fs_text("copy needs a regular file: " + os_error_text(EISDIR), EISDIR));
  if (exclusive && !S_ISREG(src_st->st_mode)) return std::unexpected(fs_text("copy needs a regular file", EINVAL));
  auto dest = open_at(dest_dir, dest_name, O_WRONLY | O_NONBLOCK | O_CREAT | (exclusive ? O_EXCL : 0), 0600);
  if (!dest) return std::unexpected(fs_wrap(dest.error()));
  auto dst_st = stat_fd(dest->get());
  if (!dst_st) return std::unexpected(dst_st.error());
  if (!S_ISREG(src_st->st_mode) || !S_ISREG(dst_st->st_mode) ||
      (src_st->st_dev == dst_st->st_dev && src_st->st_ino == dst_st->st_ino))
    return std::unexpected(fs_text("copy requires distinct regular files", EINVAL));
  if (::ftruncate(dest->get(), 0) != 0) return std::unexpected(fs_os_error(errno));
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fs_os_error(errno));
    }
    if (n == 0) break;
    if (auto w = durable::write_all(dest->get(), std::string_view(buffer, static_cast<std::size_t>(n))); !w)
      return std::unexpected(fs_wrap(w.error()));
  }
  return {};
}

SysResult<FsResult> run_rooted_op(FsOp op, const RootedPath& path, const RootedPath* second,
                                  std::optional<std::string_view> data, int staging_dir) {
  std::string_view text = data ? *data : std::string_view();
  switch (op) {
    case FsOp::ReadFile: return read_file(path);
    case FsOp::ReadRange: return read_range(path, text);
    case FsOp::WriteFile: return write_file(path, text, false);
    case FsOp::AppendFile: return write_file(path, text, true);
    case FsOp::AtomicWriteFile: {
      auto parent = walk_to_parent(path);
      if (!parent) return std::unexpected(parent.error());
      int temp_dir = staging_dir >= 0 ? staging_dir : parent->first.get();
      auto w = write_atomically(temp_dir, parent->first.get(), parent->second, text);
      if (!w) return std::unexpected(w.error());
      return std::monostate{};
    }
    case FsOp::Readdir: {
      auto fd = open_leaf(path);
      if (!fd) return std::unexpected(fd.error());
      auto names = list_dir_sorted(fd->get());
      if (!names) return std::unexpected(fs_wrap(names.error()));
      return *names;
    }
    case FsOp::Mkdir: {
      int copy = ::fcntl(path.root.get(), F_DUPFD_CLOEXEC, 3);
      if (copy < 0) return std::unexpected(fs_os_error(errno));
      UniqueFd current(copy);
      for (const auto& c : path.components) {
        auto made = make_dir_at(current.get(), c, 0700);
        if (!made && made.error().os_error() != EEXIST) return std::unexpected(fs_wrap(made.error()));
        auto next = open_at(current.get(), c, O_RDONLY | O_DIRECTORY, 0);
        if (!next) return std::unexpected(fs_wrap(next.error()));
        current = std::move(*next);
      }
      return std::monostate{};
    }
    case FsOp::Rm: {
      auto parent = walk_to_parent(path);
      if (!parent) return std::unexpected(parent.error());
      auto r = remove_tree_at(parent->first.get(), parent->second);
      if (!r) return std::unexpected(fs_wrap(r.error()));
      return std::monostate{};
    }
    case FsOp::Stat: {
      auto fd = open_leaf(path);
      if (!fd) return std::unexpected(fd.error());
      auto st = stat_fd(fd->get());
      if (!st) return std::unexpected(st.error());
      return file_facts(*st);
    }
    case FsOp::Lstat: {
      auto parent = walk_to_parent(path);
      if (!parent) return std::unexpected(parent.error());
      if (parent->second.find('\0') != std::string::npos) return std::unexpected(fs_text("a NUL in a path", EINVAL));
      struct stat st;
      if (::fstatat(parent->first.get(), parent->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(fs_os_error(errno));
      return file_facts(st);
    }
    case FsOp::Rename:
    case FsOp::CopyFile: {
      if (second == nullptr) return std::unexpected(fs_text("operation needs destination", EINVAL));
      auto dest = walk_to_parent(*second);
      if (!dest) return std::unexpected(dest.error());
      if (op == FsOp::Rename) {
        auto src = walk_to_parent(path);
        if (!src) return std::unexpected(src.error());
        if (::renameat(src->first.get(), src->second.c_str(), dest->first.get(), dest->second.c_str()) != 0)
          return std::unexpected(fs_os_error(errno));
        return std::monostate{};
      }
      auto src = open_leaf(path);
      if (!src) return std::unexpected(src.error());
      auto c = copy_into(src->get(), dest->first.get(), dest->second, false);
      if (!c) return std::unexpected(c.error());
      return std::monostate{};
    }
    case FsOp::Symlink: {
      auto parent = walk_to_parent(path);
      if (!parent) return std::unexpected(parent.error());
      std::string target(grants::trim_unicode_space(text));
      if (target.find('\0') != std::string::npos) return std::unexpected(fs_text("a NUL in a link target", EINVAL));
      if (::symlinkat(target.c_str(), parent->first.get(), parent->second.c_str()) != 0)
        return std::unexpected(fs_os_error(errno));
      return std::monostate{};
    }
    case FsOp::Readlink: {
      auto parent = walk_to_parent(path);
      if (!parent) return std::unexpected(parent.error());
      char buffer[4096];
      ssize_t n = ::readlinkat(parent->first.get(), parent->second.c_str(), buffer, sizeof buffer);
      if (n < 0) return std::unexpected(fs_os_error(errno));
      return FsText{base::sanitize_utf8(std::string_view(buffer, static_cast<std::size_t>(n)))};
    }
    case FsOp::Access: {
      auto parent = walk_to_parent(path);
      if (!parent) return std::unexpected(parent.error());
      auto mode = parse_whole(grants::trim_unicode_space(text), true, 2147483647);
      if (!mode) return std::unexpected(fs_text("access needs a mode", EINVAL));
      struct stat st;
      if (::fstatat(parent->first.get(), parent->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(fs_os_error(errno));
      if (S_ISLNK(st.st_mode)) return std::unexpected(fs_os_error(ELOOP));
      if (::faccessat(parent->first.get(), parent->second.c_str(), static_cast<int>(*mode),
                      AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(fs_os_error(errno));
      return std::monostate{};
    }
    case FsOp::Chmod: {
      auto parent = walk_to_parent(path);
      if (!parent) return std::unexpected(parent.error());
      auto mode = parse_whole(grants::trim_unicode_space(text), false, 4294967295u);
      if (!mode) return std::unexpected(fs_text("chmod needs a mode", EINVAL));
      auto fd = open_at(parent->first.get(), parent->second, O_RDONLY | O_NONBLOCK, 0);
      if (!fd) return std::unexpected(fs_wrap(fd.error()));
      if (::fchmod(fd->get(), static_cast<mode_t>(*mode & 07777)) != 0) return std::unexpected(fs_os_error(errno));
      return std::monostate{};
    }
    case FsOp::Digest: {
      auto fd = open_leaf(path);
      if (!fd) return std::unexpected(fd.error());
      std::string name = base::ascii_lower(grants::trim_unicode_space(text));
      for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      const EVP_MD* md = name == "SHA-256" || name == "SHA256"   ? EVP_sha256()
                         : name == "SHA-384" || name == "SHA384" ? EVP_sha384()
                         : name == "SHA-512" || name == "SHA512" ? EVP_sha512()
                                                                 : nullptr;
      if (md == nullptr) return std::unexpected(fs_text("TypeError: digest: SHA-256, SHA-384 or SHA-512, not " + name, EINVAL));
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      EVP_DigestInit_ex(ctx, md, nullptr);
      std::vector<char> buffer(262144);
      for (;;) {
        ssize_t n = ::read(fd->get(), buffer.data(), buffer.size());
        if (n < 0) {
          if (errno == EINTR) continue;
          int e = errno;
          EVP_MD_CTX_free(ctx);
          return std::unexpected(fs_os_error(e));
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n));
      }
      unsigned char out[EVP_MAX_MD_SIZE];
      unsigned int len = 0;
      EVP_DigestFinal_ex(ctx, out, &len);
      EVP_MD_CTX_free(ctx);
      static const char* hex = "0123456789abcdef";
      std::string digest;
      for (unsigned i = 0; i < len; ++i) {
        digest += hex[out[i] >> 4];
        digest += hex[out[i] & 15];
      }
      return FsText{std::move(digest)};
    }
    case FsOp::Flock: {
      auto parent = walk_to_parent(path);
      if (!parent) return std::unexpected(parent.error());
      auto fd = open_at(parent->first.get(), parent->second, O_RDWR | O_CREAT, 0644);
      if (!fd) return std::unexpected(fs_wrap(fd.error()));
      auto ms = parse_whole(grants::trim_unicode_space(text), false, std::numeric_limits<std::int64_t>::max());
      std::int64_t timeout = std::min<std::int64_t>(ms ? *ms : 0, 600000);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
      for (;;) {
        if (::flock(fd->get(), LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(fs_os_error(errno));
        if (std::chrono::steady_clock::now() >= deadline)
          return std::unexpected(fs_text("EBUSY: the lock is held by another", EBUSY));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      LockTable& table = lock_table();
      std::lock_guard guard(table.mutex);
      std::uint64_t handle = ++table.counter;
      table.files.emplace(handle, std::move(*fd));
      return FsText{std::to_string(handle)};
    }
    case FsOp::Unlock:
    case FsOp::Realpath:
      break;
  }
  return std::unexpected(fs_text("not an operation on a path below a root", EINVAL));
}

SysResult<FsResult> unlock_handle(std::string_view text) {
  auto handle = parse_whole(text, false, std::numeric_limits<std::int64_t>::max());
  if (!handle) return std::unexpected(SysError::failed("unlock: not a lock handle: " + std::string(text)));
  LockTable& table = lock_table();
  std::lock_guard guard(table.mutex);
  auto it = table.files.find(static_cast<std::uint64_t>(*handle));
  if (it == table.files.end()) return std::unexpected(SysError::failed("unlock: no lock " + std::string(text)));
  table.files.erase(it);
  return std::monostate{};
}

}  // namespace vorn
