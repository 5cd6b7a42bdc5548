#include "data/kept/store_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf.h"
#include "vorn/kv.h"

namespace data::kept {
namespace {

constexpr std::string_view kStatePrefix = "loram.state.";
constexpr std::string_view kKeptPrefix = "loram.kept.";
constexpr std::string_view kStateScope = "loram.state";

std::optional<std::string> as_text(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return base::sanitize_utf8(*value);
}

std::optional<std::string> write_state(const HostStore& store, const std::string& name,
                                       const std::optional<std::string>& value) {
  auto text = as_text(value);
  if (!store.preferences_domain) {
    auto access = vorn::check_kv_access(*store.kv_grants, kStateScope, name);
    if (!access) return access.error().text();
    auto done = text ? store.kv_store->write(kStateScope, name, *text) : store.kv_store->remove(kStateScope, name);
    if (!done) return done.error().text();
    return std::nullopt;
  }
  const std::string& domain = *store.preferences_domain;
  std::string key = std::string(kStatePrefix) + name;
  if (!base::is_valid_utf8(domain) || !base::is_valid_utf8(key) || !store.preferences)
    return key + ": not a preference name";
  if (text && text->find('\0') != std::string::npos) return key + ": not text";
  store.preferences->set(domain, key, text);
  if (!store.preferences->synchronize(domain))
    return key + ": the preferences of " + domain + " could not be saved";
  return std::nullopt;
}

}  // namespace

void StoreKeptLedger::submit(const std::string& name, std::optional<std::string> value, vorn::SharedKvStore store,
                             std::shared_ptr<const grants::GrantTable> grants) {
  std::lock_guard<std::mutex> pending_guard(pending_lock_);
  std::uint64_t generation = ++next_generation_;
  pending_[name] = Pending{generation, value};
  {
    std::lock_guard<std::mutex> failed_guard(failed_lock_);
    failed_.erase(name);
  }
  enqueue_kept_write(KeptKey{owner(), name},
                     KeptWrite{std::move(value), std::move(store), std::move(grants), shared_from_this(), generation});
}

void StoreKeptLedger::retry_failed(vorn::SharedKvStore store, std::shared_ptr<const grants::GrantTable> grants) {
  std::lock_guard<std::mutex> pending_guard(pending_lock_);
  std::lock_guard<std::mutex> failed_guard(failed_lock_);
  for (const auto& name : failed_) {
    auto it = pending_.find(name);
    if (it == pending_.end()) continue;
    enqueue_kept_write(KeptKey{owner(), name},
                       KeptWrite{it->second.value, store, grants, shared_from_this(), it->second.generation});
  }
}

void StoreKeptLedger::written(const std::string& name, std::uint64_t generation,
                              const std::optional<std::string>& failure) {
  std::lock_guard<std::mutex> pending_guard(pending_lock_);
  auto it = pending_.find(name);
  bool newest = it != pending_.end() && it->second.generation == generation;
  if (!failure) {
    if (!newest) return;
    pending_.erase(it);
    std::lock_guard<std::mutex> failed_guard(failed_lock_);
    failed_.erase(name);
    return;
  }
  {
    std::lock_guard<std::mutex> failures_guard(failures_lock_);
    failures_.push_back("store " + std::string(kKeptPrefix) + name + " failed: " + *failure);
  }
  if (newest) {
    std::lock_guard<std::mutex> failed_guard(failed_lock_);
    failed_.insert(name);
  }
}

std::optional<StoreKeptLedger::Pending> StoreKeptLedger::pending(const std::string& name) const {
  std::lock_guard<std::mutex> guard(pending_lock_);
  auto it = pending_.find(name);
  if (it == pending_.end()) return std::nullopt;
  return it->second;
}

std::set<std::string> StoreKeptLedger::failed_names() const {
  std::lock_guard<std::mutex> guard(failed_lock_);
  return failed_;
}

std::vector<std::string> StoreKeptLedger::take_failures() {
  std::lock_guard<std::mutex> guard(failures_lock_);
  return std::exchange(failures_, {});
}

std::optional<std::string> sync_path_and_parents(const std::string& sync_path) {
  std::string p = sync_path;
  while (!p.empty() && p != "/") {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      int e = errno;
      bool skip = e == ENOENT || ((e == EACCES || e == EPERM) && p != sync_path);
      if (!skip) return "open " + p + ": " + std::strerror(e);
    } else {
      int r;
      do r = ::fsync(fd);
      while (r != 0 && errno == EINTR);
      if (r != 0) {
        int e = errno;
        ::close(fd);
        return "sync " + p + ": " + std::strerror(e);
      }
      ::close(fd);
    }
    auto slash = p.find_last_of('/');
    if (slash == std::string::npos) break;
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
  return std::nullopt;
}

std::optional<std::string> write_secret(const vorn::SecretStore& secrets, const grants::GrantTable& grants,
                                        const std::optional<std::string>& sync_path, const std::string& key,
                                        const std::optional<std::string>& value) {
  auto text = as_text(value);
  auto done = text ? vorn::keep_secret(grants, secrets, key, *text) : vorn::forget_secret(grants, secrets, key);
  if (!done) return done.error().text();
  if (sync_path) return sync_path_and_parents(*sync_path);
  return std::nullopt;
}

std::optional<std::string> write_store_key(const HostStore& store, const StoreWrite& request) {
  if (request.skip) return std::nullopt;
  const std::string& key = request.key;
  if (key.starts_with(kStatePrefix)) return write_state(store, key.substr(kStatePrefix.size()), request.value);
  if (key.starts_with(kKeptPrefix)) {
    store.kept_ledger->submit(key.substr(kKeptPrefix.size()), request.value, store.kv_store, store.kv_grants);
    return std::nullopt;
  }
  auto record = store.launch_record ? store.launch_record() : nullptr;
  std::unique_lock<std::recursive_mutex> secrets_guard;
  if (record) {
    secrets_guard = std::unique_lock<std::recursive_mutex>(record->secrets_lock());
    record->count_secret_write(key);
  }
  return write_secret(*store.secret_store, *store.secret_grants, store.sync_path, key, request.value);
}

}  // namespace data::kept
