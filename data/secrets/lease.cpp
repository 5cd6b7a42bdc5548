#include "data/secrets/lease.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "vorn/durable.h"
#include "vorn/error.h"

namespace data::secrets {
namespace {

std::string system_text(int error) { return vorn::os_error_text(error); }

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint64_t get_u64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::optional<Marker> decode_slot(const unsigned char* slot) {
  bool zero = true;
  for (int i = 0; i < 32; ++i) zero = zero && slot[i] == 0;
  if (zero) return Marker{};
  if (slot[16] > 3) return std::nullopt;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(slot, 17, digest);
  if (std::memcmp(digest, slot + 17, 15) != 0) return std::nullopt;
  return Marker{get_u64(slot), get_u64(slot + 8), (slot[16] & 1) != 0, (slot[16] & 2) != 0};
}

int flush_dir_path(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int e = vorn::durable::flush_fd(fd);
  ::close(fd);
  return e;
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The lease directory exists, is a real directory and is owner-only.
std::optional<std::string> prepare_directory(const std::string& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return "secret lease directory is not a directory";
    return std::nullopt;
  }
  if (errno != ENOENT) return system_text(errno);
  std::vector<std::string> missing;
  std::string p = dir;
  while (::stat(p.c_str(), &st) != 0) {
    missing.push_back(p);
    std::string parent = parent_of(p);
    if (parent.empty() || parent == p) return "secret lease directory has no parent";
    p = parent;
  }
  // Created owner-only from the start; nothing else ever sees it wider.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return system_text(errno);
  if (::lstat(dir.c_str(), &st) != 0) return system_text(errno);
  if (S_ISLNK(st.st_mode)) return "secret lease directory is a symbolic link";
  if (::chmod(dir.c_str(), 0700) != 0) return system_text(errno);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (int e = flush_dir_path(*it); e != 0) return system_text(e);
    if (int e = flush_dir_path(parent_of(*it)); e != 0) return system_text(e);
  }
  return std::nullopt;
}

SecretLeaseState state_of(const Marker& m) {
  return SecretLeaseState{m.epoch, static_cast<std::uint8_t>(m.write_pending ? 2 : (m.open ? 1 : 0))};
}

}  // namespace

std::shared_ptr<LeaseStore> LeaseStore::in_directory(std::string directory) {
  auto s = std::make_shared<LeaseStore>();
  s->directory_ = std::move(directory);
  return s;
}

std::shared_ptr<LeaseStore> LeaseStore::for_app(const std::string& base, std::string_view app_identity) {
  return in_directory(base + "/" + lease_file_name(app_identity));
}

std::shared_ptr<LeaseStore> LeaseStore::in_memory() {
  auto s = std::make_shared<LeaseStore>();
  s->memory_ = true;
  return s;
}

std::shared_ptr<MemoryLeaseEntry> LeaseStore::entry(const std::string& name, bool create) {
  std::lock_guard guard(mutex_);
  auto it = entries_.find(name);
  if (it != entries_.end()) return it->second;
  if (!create) return nullptr;
  auto e = std::make_shared<MemoryLeaseEntry>();
  entries_.emplace(name, e);
  return e;
}

std::string lease_file_name(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string encode_marker_slot(const Marker& m) {
  std::string slot;
  put_u64(slot, m.revision);
  put_u64(slot, m.epoch);
  slot.push_back(static_cast<char>((m.write_pending ? 1 : 0) | (m.open ? 2 : 0)));
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(slot.data()), 17, digest);
  slot.append(reinterpret_cast<const char*>(digest), 15);
  return slot;
}

std::variant<Marker, std::string> read_lease_marker(int fd) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return system_text(errno);
  unsigned char bytes[64];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_text(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == 0) return Marker{};
  if (got < 32) return std::string("secret lease marker is corrupt");
  auto slot0 = decode_slot(bytes);
  std::optional<Marker> slot1 = got == 64 ? decode_slot(bytes + 32) : std::nullopt;
  if (!slot0 && !slot1) return std::string("secret lease marker is corrupt");
  if (!slot0) return *slot1;
  if (!slot1) return *slot0;
  return slot1->revision >= slot0->revision ? *slot1 : *slot0;
}

AcquireResult acquire_secret_lease(LeaseStore& store, std::string_view name) {
  if (store.is_memory()) {
    auto entry = store.entry(std::string(name), true);
    std::lock_guard guard(entry->mutex);
    if (entry->held) return LeaseBusy{};
    entry->held = true;
    SecretLease lease;
    lease.entry = entry;
    lease.revision = entry->revision;
    lease.epoch = entry->epoch;
    lease.write_pending = entry->write_pending;
    lease.open = entry->open;
    return lease;
  }
  if (auto problem = prepare_directory(store.directory())) return *problem;
  std::string path = store.directory() + "/" + lease_file_name(name);
  struct stat st;
  bool existed = ::stat(path.c_str(), &st) == 0;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return system_text(errno);
  vorn::UniqueFd file(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return LeaseBusy{};
    return std::string("lock acquisition failed due to I/O error");
  }
  if (!existed)
    if (int e = flush_dir_path(store.directory()); e != 0) return system_text(e);
  auto marker = read_lease_marker(fd);
  if (auto* text = std::get_if<std::string>(&marker)) return *text;
  const Marker& m = std::get<Marker>(marker);
  SecretLease lease;
  lease.file = std::move(file);
  lease.revision = m.revision;
  lease.epoch = m.epoch;
  lease.write_pending = m.write_pending;
  lease.open = m.open;
  return lease;
}

std::optional<std::string> write_lease_marker(SecretLease& lease) {
  if (lease.revision == UINT64_MAX) return "secret lease revision overflow";
  ++lease.revision;
  Marker m{lease.revision, lease.epoch, lease.write_pending, lease.open};
  if (lease.entry) {
    std::lock_guard guard(lease.entry->mutex);
    lease.entry->revision = m.revision;
    lease.entry->epoch = m.epoch;
    lease.entry->write_pending = m.write_pending;
    lease.entry->open = m.open;
    return std::nullopt;
  }
  std::string slot = encode_marker_slot(m);
  off_t at = static_cast<off_t>(32 * (m.revision % 2));
  std::size_t done = 0;
  while (done < slot.size()) {
    ssize_t n = ::pwrite(lease.file.get(), slot.data() + done, slot.size() - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_text(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (int e = vorn::durable::flush_fd(lease.file.get()); e != 0) return system_text(e);
  return std::nullopt;
}

void release_secret_lease(SecretLease& lease) {
  if (lease.clear_open_on_release) {
    lease.open = false;
    (void)write_lease_marker(lease);
    lease.clear_open_on_release = false;
  }
  if (lease.entry) {
    std::lock_guard guard(lease.entry->mutex);
    lease.entry->held = false;
  }
}

void close_secret_lease(SecretLease& lease) {
  release_secret_lease(lease);
  lease.file.reset();
  lease.entry.reset();
}

std::optional<std::variant<SecretLeaseState, std::string>> secret_state(LeaseStore* store, std::string_view key) {
  if (key.starts_with("loram.kept.") || key.starts_with("loram.state.") || store == nullptr) return std::nullopt;
  if (store->is_memory()) {
    auto entry = store->entry(std::string(key), false);
    if (!entry) return SecretLeaseState{};
    std::lock_guard guard(entry->mutex);
    return state_of(Marker{entry->revision, entry->epoch, entry->write_pending, entry->open});
  }
  std::string path = store->directory() + "/" + lease_file_name(key);
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return SecretLeaseState{};
    return system_text(errno);
  }
  vorn::UniqueFd file(fd);
  auto marker = read_lease_marker(fd);
  if (auto* text = std::get_if<std::string>(&marker)) return *text;
  return state_of(std::get<Marker>(marker));
}

}  // namespace data::secrets
