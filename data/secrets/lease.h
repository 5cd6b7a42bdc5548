#pragma once
// Secret leases: one exclusive, non-waiting lock per secret name that holds
// across processes, with a small durable marker counting the transactions
// opened on the secret (epoch) and its own rewrites (revision), and saying
// whether a transaction is open and whether a value write is pending.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vorn/fd.h"

namespace data::secrets {

struct MemoryLeaseEntry {
  std::mutex mutex;
  std::uint64_t revision = 0;
  std::uint64_t epoch = 0;
  bool write_pending = false;
  bool open = false;
  bool held = false;
};

class LeaseStore {
 public:
  // One lease file per secret name in `directory`.
  static std::shared_ptr<LeaseStore> in_directory(std::string directory);
  // The base directory joined with the app's own folder name.
  static std::shared_ptr<LeaseStore> for_app(const std::string& base, std::string_view app_identity);
  // A table in memory (test stores).
  static std::shared_ptr<LeaseStore> in_memory();

  bool is_memory() const { return memory_; }
  const std::string& directory() const { return directory_; }
  std::shared_ptr<MemoryLeaseEntry> entry(const std::string& name, bool create);

 private:
  bool memory_ = false;
  std::string directory_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MemoryLeaseEntry>> entries_;
};

struct SecretLease {
  vorn::UniqueFd file;                      // directory form: holds the lock
  std::shared_ptr<MemoryLeaseEntry> entry;  // memory form
  std::uint64_t revision = 0;
  std::uint64_t epoch = 0;
  bool write_pending = false;
  bool open = false;
  bool clear_open_on_release = false;
};

struct LeaseBusy {};
using AcquireResult = std::variant<SecretLease, LeaseBusy, std::string>;

// 64 lower-case hexadecimal digits of SHA-256 of the text.
std::string lease_file_name(std::string_view text);

AcquireResult acquire_secret_lease(LeaseStore& store, std::string_view name);

struct Marker {
  std::uint64_t revision = 0;
  std::uint64_t epoch = 0;
  bool write_pending = false;
  bool open = false;
  bool operator==(const Marker&) const = default;
};
std::variant<Marker, std::string> read_lease_marker(int fd);
// Increments the revision first (the increment stands even when writing fails).
std::optional<std::string> write_lease_marker(SecretLease& lease);
void release_secret_lease(SecretLease& lease);
void close_secret_lease(SecretLease& lease);

// One 32-byte marker slot.
std::string encode_marker_slot(const Marker& marker);

struct SecretLeaseState {
  std::uint64_t epoch = 0;
  std::uint8_t state = 0;  // 0 closed, 1 open, 2 write pending
  bool operator==(const SecretLeaseState&) const = default;
};
// Nothing for keys that name no secret; read without taking the lease.
std::optional<std::variant<SecretLeaseState, std::string>> secret_state(LeaseStore* store, std::string_view key);

}  // namespace data::secrets
