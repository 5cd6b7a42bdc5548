#include "runner/bookkeeping/shared_handles.h"

#include <algorithm>

namespace runner {

void SharedHandleRegistry::add(std::uint64_t handle) {
  std::lock_guard guard(lock_);
  handles_.push_back(handle);
}

bool SharedHandleRegistry::shared_registry_lookup(std::uint64_t handle) const {
  locked_last_.store(false, std::memory_order_relaxed);
  if (!active_.load(std::memory_order_acquire)) return false;
  std::lock_guard guard(lock_);
  locked_last_.store(true, std::memory_order_relaxed);
  return std::find(handles_.begin(), handles_.end(), handle) != handles_.end();
}

std::optional<std::uint64_t> next_answerable_held(
    const std::map<std::uint64_t, HeldEntry>& held, std::map<std::uint64_t, HeldEntry>::const_iterator& cursor,
    const SharedHandleRegistry& registry, const std::function<std::optional<bool>(std::uint64_t)>& open) {
  while (cursor != held.end()) {
    auto [handle, entry] = *cursor++;
    if (entry.done || registry.shared_registry_lookup(handle)) continue;
    auto slot_open = open(handle);
    if (!slot_open || !*slot_open) continue;
    return handle;
  }
  return std::nullopt;
}

}  // namespace runner
