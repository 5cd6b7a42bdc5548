#pragma once
// The registry of request handles a runner shares with other threads, and
// the walk over held requests that finds the next one the commit may answer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace runner {

class SharedHandleRegistry {
 public:
  // Activates the registry; until then lookups never take the lock.
  void activate() { active_.store(true, std::memory_order_release); }
  void add(std::uint64_t handle);
  bool shared_registry_lookup(std::uint64_t handle) const;
  // Whether the last lookup took the lock (for tests of the inactive path).
  bool locked_last_lookup() const { return locked_last_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> active_{false};
  mutable std::mutex lock_;
  std::vector<std::uint64_t> handles_;
  mutable std::atomic<bool> locked_last_{false};
};

// A held request as the commit keeps it: done once answered.
struct HeldEntry {
  bool done = false;
};

// The next held request, from `cursor` on in handle order, that is not done,
// not listed by the registry, and whose request is still in flight and open
// (`open` answers for a handle: none when it has no slot, else whether the
// slot is open). The cursor moves past the entry returned.
std::optional<std::uint64_t> next_answerable_held(
    const std::map<std::uint64_t, HeldEntry>& held, std::map<std::uint64_t, HeldEntry>::const_iterator& cursor,
    const SharedHandleRegistry& registry, const std::function<std::optional<bool>(std::uint64_t)>& open);

}  // namespace runner
