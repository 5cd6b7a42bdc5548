#include "vorn/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/utf.h"
#include "vorn/app_dirs.h"
#include "vorn/storage_limit.h"

namespace vorn {
namespace {

thread_local std::uint64_t t_storage_limit = kDefaultStorageLimit;

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

SysResult<Identity> identity_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
  return Identity{st.st_dev, st.st_ino};
}

struct LaunchRecord {
  std::string name;
  Identity folder;
  Identity launch;
  UniqueFd lock;
};

std::mutex g_registry_mutex;
std::vector<LaunchRecord> g_registry;

// The JSON length of a name written as a quoted, escaped string.
std::uint64_t json_length(std::string_view name) {
  std::uint64_t n = 2;
  for (unsigned char c : name) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      n += 2;
    else if (c < 0x20)
      n += 6;
    else
      n += 1;
  }
  return n;
}

// All names of an open directory (its own reading position is not used).
SysResult<std::vector<std::string>> read_names(int dir, std::size_t max, bool& more) {
  auto self = open_at(dir, ".", O_RDONLY | O_DIRECTORY, 0);
  if (!self) return std::unexpected(self.error());
  DIR* d = ::fdopendir(self->get());
  if (d == nullptr) return std::unexpected(os_error(errno));
  self->release();
  std::vector<std::string> names;
  more = false;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (names.size() == max) {
      more = true;
      break;
    }
    names.emplace_back(n);
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  if (err != 0 && !more) return std::unexpected(os_error(err));
  return names;
}

SysResult<void> lock_exclusive(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(os_error(errno));
  return {};
}

// Is the launch directory's lock free (its launch no longer runs)?
bool is_stale(int staging, const std::string& name) {
  auto dir = open_at(staging, name, O_RDONLY | O_DIRECTORY, 0);
  if (!dir) return false;
  auto lock = open_at(dir->get(), ".lock", O_RDWR, 0);
  if (!lock) return lock.error().os_error() == ENOENT;
  return ::flock(lock->get(), LOCK_EX | LOCK_NB) == 0;
}

std::string random_name() {
  unsigned char bytes[12];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

SysResult<UniqueFd> reuse_record(int folder, const Identity& folder_id, bool& gone) {
  gone = false;
  auto it = std::find_if(g_registry.begin(), g_registry.end(),
                         [&](const LaunchRecord& r) { return r.folder == folder_id; });
  if (it == g_registry.end()) {
    gone = true;
    return std::unexpected(os_error(ENOENT));
  }
  auto staging = open_at(folder, kStagingName, O_RDONLY | O_DIRECTORY, 0);
  SysResult<UniqueFd> launch = staging ? open_at(staging->get(), it->name, O_RDONLY | O_DIRECTORY, 0)
                                       : SysResult<UniqueFd>(std::unexpected(staging.error()));
  if (!launch) {
    if (launch.error().os_error() != ENOENT) return std::unexpected(launch.error());
    g_registry.erase(it);
    gone = true;
    return std::unexpected(launch.error());
  }
  auto id = identity_of(launch->get());
  if (id && *id == it->launch) return std::move(*launch);
  g_registry.erase(it);
  gone = true;
  return std::unexpected(os_error(ENOENT));
}

}  // namespace

std::uint64_t storage_result_limit() { return t_storage_limit; }
StorageLimitScope::StorageLimitScope(std::uint64_t limit) : saved_(t_storage_limit) { t_storage_limit = limit; }
StorageLimitScope::~StorageLimitScope() { t_storage_limit = saved_; }

bool is_launch_dir_name(std::string_view name) {
  if (name.size() != 24) return false;
  for (char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

SysResult<void> make_dir_at(int dir, std::string_view name, unsigned mode) {
  if (name.find('\0') != std::string_view::npos) return std::unexpected(io_error("NUL in path", EINVAL));
  std::string copy(name);
  if (::mkdirat(dir, copy.c_str(), mode) != 0) return std::unexpected(os_error(errno));
  return {};
}

SysResult<void> remove_tree_at(int dir, std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::unexpected(io_error("NUL in path", EINVAL));
  std::string copy(name);
  auto sub = open_at(dir, name, O_RDONLY | O_DIRECTORY, 0);
  if (!sub) {
    if (sub.error().os_error() == ENOENT) return {};
    if (::unlinkat(dir, copy.c_str(), 0) != 0) return std::unexpected(os_error(errno));
    return {};
  }
  std::vector<std::string> previous;
  bool have_previous = false;
  for (;;) {
    bool more = false;
    auto names = read_names(sub->get(), 256, more);
    if (!names) return std::unexpected(names.error());
    if (names->empty()) break;
    bool removed_any = false;
    for (const auto& entry : *names) {
      struct stat before;
      bool existed = ::fstatat(sub->get(), entry.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
      auto r = remove_tree_at(sub->get(), entry);
      if (!r) return r;
      removed_any = removed_any || existed;
    }
    if (!removed_any) {
      if (have_previous && previous == *names) return std::unexpected(os_error(ENOTEMPTY));
      previous = *names;
      have_previous = true;
    }
  }
  if (::unlinkat(dir, copy.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(os_error(errno));
  return {};
}

SysResult<std::vector<std::string>> list_dir_sorted(int dir) {
  auto self = open_at(dir, ".", O_RDONLY | O_DIRECTORY, 0);
  if (!self) return std::unexpected(self.error());
  DIR* d = ::fdopendir(self->get());
  if (d == nullptr) return std::unexpected(os_error(errno));
  self->release();
  std::vector<std::string> names;
  const std::uint64_t limit = storage_result_limit();
  const std::uint64_t budget = limit >= 2 ? limit - 2 : 0;
  std::uint64_t size = 0;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string name = base::sanitize_utf8(n);
    size += json_length(name) + (names.empty() ? 0 : 1);
    if (size > budget) {
      ::closedir(d);
      return std::unexpected(io_error(kByteLimitMessage, EFBIG));
    }
    names.push_back(std::move(name));
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) return std::unexpected(os_error(err));
  std::sort(names.begin(), names.end());
  return names;
}

SysResult<UniqueFd> acquire_launch_dir(int folder) {
  std::lock_guard guard(g_registry_mutex);
  auto folder_id = identity_of(folder);
  if (!folder_id) return std::unexpected(folder_id.error());
  bool gone = false;
  auto reused = reuse_record(folder, *folder_id, gone);
  if (reused) return reused;
  if (!gone) return std::unexpected(reused.error());

  // The shared staging directory: created, adopted when empty, or refused
  // when it is a folder of the user's own.
  auto staging = open_at(folder, kStagingName, O_RDONLY | O_DIRECTORY, 0);
  if (!staging) {
    if (staging.error().os_error() != ENOENT) return std::unexpected(staging.error());
    auto made = make_dir_at(folder, kStagingName, 0700);
    if (!made && made.error().os_error() != EEXIST) return std::unexpected(made.error());
    staging = open_at(folder, kStagingName, O_RDONLY | O_DIRECTORY, 0);
    if (!staging) return std::unexpected(staging.error());
  } else {
    auto probe = open_at(staging->get(), ".namespace.lock", O_RDONLY | O_NONBLOCK, 0);
    struct stat st;
    bool marked = probe && ::fstat(probe->get(), &st) == 0 && S_ISREG(st.st_mode);
    if (!marked) {
      auto names = list_dir_sorted(staging->get());
      if (!names) return std::unexpected(names.error());
      if (!names->empty())
        return std::unexpected(io_error("the app's own folder is named .loram-staging", EEXIST));
    }
  }

  auto ns = open_at(staging->get(), ".namespace.lock", O_RDWR | O_CREAT, 0600);
  if (!ns) return std::unexpected(ns.error());
  bool locked = false;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (::flock(ns->get(), LOCK_EX | LOCK_NB) == 0) {
      locked = true;
      break;
    }
    if (attempt < 19) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!locked) return std::unexpected(io_error("the staging directory is held by another launch", EWOULDBLOCK));

  // Sweep the directories of launches that no longer run.
  if (auto names = list_dir_sorted(staging->get())) {
    for (const auto& name : *names)
      if (is_launch_dir_name(name) && is_stale(staging->get(), name)) (void)remove_tree_at(staging->get(), name);
  }

  std::string name = random_name();
  if (name.empty()) return std::unexpected(os_error(errno));
  auto made = make_dir_at(staging->get(), name, 0700);
  if (!made) return std::unexpected(made.error());
  auto launch = open_at(staging->get(), name, O_RDONLY | O_DIRECTORY, 0);
  if (!launch) return std::unexpected(launch.error());
  auto lock = open_at(launch->get(), ".lock", O_RDWR | O_CREAT | O_EXCL, 0600);
  if (!lock) return std::unexpected(lock.error());
  if (!lock_exclusive(lock->get())) return std::unexpected(io_error("a new launch directory's lock is held", EWOULDBLOCK));
  ns->reset();
  auto launch_id = identity_of(launch->get());
  if (!launch_id) return std::unexpected(launch_id.error());
  g_registry.push_back(LaunchRecord{name, *folder_id, *launch_id, std::move(*lock)});
  return std::move(*launch);
}

}  // namespace vorn
