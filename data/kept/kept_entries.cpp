#include "data/kept/kept_entries.h"

namespace data::kept {

void KeptEntries::mark_kept(std::string key) {
  std::lock_guard<std::mutex> guard(keys_lock_);
  kept_.insert(std::move(key));
}

void KeptEntries::set(std::string key, std::optional<std::string> value, std::uint64_t version) {
  std::lock_guard<std::mutex> guard(entries_lock_);
  entries_[std::move(key)] = KeptEntry{std::move(value), version};
}

std::optional<KeptEntry> KeptEntries::entry(const std::string& key) const {
  std::lock_guard<std::mutex> guard(entries_lock_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void KeptEntries::persist(const KeptWriteHandles& handles) const {
  std::lock_guard<std::mutex> entries_guard(entries_lock_);
  std::lock_guard<std::mutex> keys_guard(keys_lock_);
  if (kept_.empty() || entries_.empty()) return;
  for (const auto& key : kept_) {
    auto it = entries_.find(key);
    if (it == entries_.end()) continue;
    enqueue_kept_write(KeptKey{handles.owner, key},
                       KeptWrite{it->second.value, handles.store, handles.grants, handles.ledger, it->second.version});
  }
}

}  // namespace data::kept
