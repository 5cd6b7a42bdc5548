#include "runner/turn/abort_sweep.h"

#include <algorithm>

namespace runner {

void AbortCell::abort(std::string reason) {
  std::lock_guard lock(mutex_);
  reason_ = std::move(reason);
}

std::optional<std::string> AbortCell::reason() const {
  if (state_.load(std::memory_order_acquire) != 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  return reason_;
}

void sweep_in_flight(AbortState& state, AbortSources& sources) {
  auto aborted = [&](std::uint64_t h) {
    return std::find(state.aborted.begin(), state.aborted.end(), h) != state.aborted.end();
  };
  // 1. Drop the registrations whose request was aborted by an earlier sweep.
  std::erase_if(state.registrations, [&](const auto& reg) {
    std::optional<std::uint64_t> handle = sources.fetch_for_signal(reg.first);
    if (!handle)
      for (const auto& [key, entry] : state.keyed)
        if (entry.signal == reg.first) {
          handle = entry.handle;
          break;
        }
    if (!handle) {
      auto it = std::find_if(state.pending_pairs.begin(), state.pending_pairs.end(),
                             [&](const auto& p) { return p.first == reg.first; });
      if (it != state.pending_pairs.end()) {
        handle = it->second;
        state.pending_pairs.erase(it);
      }
    }
    return handle && aborted(*handle);
  });
  // 2. Collect.
  std::vector<std::pair<std::uint64_t, std::string>> found;
  for (auto& [handle, cell] : sources.in_flight_signals())
    if (cell)
      if (auto r = cell->reason()) found.emplace_back(handle, std::move(*r));
  for (const auto& [key, entry] : state.keyed)
    if (entry.cell)
      if (auto r = entry.cell->reason()) found.emplace_back(entry.handle, std::move(*r));
  auto host = sources.host_aborts();
  found.insert(found.end(), host.begin(), host.end());
  sources.host_aborts_taken();
  if (state.current_wait && state.current_wait->second)
    if (auto r = state.current_wait->second->reason()) found.emplace_back(state.current_wait->first, std::move(*r));
  // 3. Record.
  for (auto& [handle, reason] : found) {
    sources.refresh_keyed_state(handle);
    if (auto w = state.waiters.find(handle); w != state.waiters.end()) {
      state.ended_waits.push_back(std::move(w->second));
      state.waiters.erase(w);
    }
    state.reasons[handle] = reason;
    if (!aborted(handle)) state.aborted.push_back(handle);
  }
}

}  // namespace runner
