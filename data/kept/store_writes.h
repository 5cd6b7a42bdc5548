#pragma once
// The host store's write, routed by key: "loram.state." keys are persisted
// state (the app's preferences when it has a preferences domain, else the
// key-value scope "loram.state"), "loram.kept." keys are kept answers handed
// to the kept answers' writer, and every other key is a secret, written under
// the "secret.keep" grant and then made durable on disk.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/kept/kept_writer.h"
#include "data/kept/launch_preloads.h"
#include "vorn/secrets.h"

namespace data::kept {

// The kept answers of one store: the newest write of each name until the
// writer confirms it, the names whose newest write failed, and the failure
// messages until they are taken.
class StoreKeptLedger final : public KeptLedger, public std::enable_shared_from_this<StoreKeptLedger> {
 public:
  struct Pending {
    std::uint64_t generation = 0;
    std::optional<std::string> value;
  };

  // Records the write and queues it, under the pending lock.
  void submit(const std::string& name, std::optional<std::string> value, vorn::SharedKvStore store,
              std::shared_ptr<const grants::GrantTable> grants);
  // Queues the pending value of every failed name again.
  void retry_failed(vorn::SharedKvStore store, std::shared_ptr<const grants::GrantTable> grants);

  void written(const std::string& name, std::uint64_t generation, const std::optional<std::string>& failure) override;

  std::optional<Pending> pending(const std::string& name) const;
  std::set<std::string> failed_names() const;
  std::vector<std::string> take_failures();
  std::uint64_t owner() const { return reinterpret_cast<std::uintptr_t>(this); }

 private:
  // Lock order: pending, then failed names, then failures.
  mutable std::mutex pending_lock_;
  std::map<std::string, Pending> pending_;
  std::uint64_t next_generation_ = 0;
  mutable std::mutex failed_lock_;
  std::set<std::string> failed_;
  mutable std::mutex failures_lock_;
  std::vector<std::string> failures_;
};

// The platform's application preferences.
class Preferences {
 public:
  virtual ~Preferences() = default;
  virtual bool set(const std::string& domain, const std::string& key, const std::optional<std::string>& value) = 0;
  virtual bool synchronize(const std::string& domain) = 0;
};

struct HostStore {
  std::optional<std::string> sync_path;
  std::optional<std::string> preferences_domain;
  std::shared_ptr<Preferences> preferences;
  vorn::SharedSecretStore secret_store;
  std::shared_ptr<const grants::GrantTable> secret_grants;
  vorn::SharedKvStore kv_store;
  std::shared_ptr<const grants::GrantTable> kv_grants;
  std::shared_ptr<StoreKeptLedger> kept_ledger;
  // The process's launch preload record, when it exists.
  std::shared_ptr<LaunchPreloads> (*launch_record)() = launch_preloads_if_created;
};

struct StoreWrite {
  std::string key;
  std::optional<std::string> value;  // none: remove
  bool skip = false;
};

// Nothing, or the failure's message.
std::optional<std::string> write_store_key(const HostStore& store, const StoreWrite& request);

// A secret write (none: removal) under the "secret.keep" grant, then the
// flush of `sync_path` and its existing ancestors.
std::optional<std::string> write_secret(const vorn::SecretStore& secrets, const grants::GrantTable& grants,
                                        const std::optional<std::string>& sync_path, const std::string& key,
                                        const std::optional<std::string>& value);

// Flushes `path` and each existing ancestor below the root to the device.
std::optional<std::string> sync_path_and_parents(const std::string& path);

}  // namespace data::kept
