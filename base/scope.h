#pragma once
// Runs a function when the scope ends, on every path (return, exception).
// Used to restore per-thread state that a call changed for its duration.

#include <utility>

namespace base {

template <typename F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (armed_) f_();
  }
  void release() { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

// Sets `slot` to `value` and puts the old value back when the scope ends.
template <typename T>
class [[nodiscard]] ScopedSet {
 public:
  ScopedSet(T& slot, T value) : slot_(slot), old_(std::exchange(slot, std::move(value))) {}
  ScopedSet(const ScopedSet&) = delete;
  ScopedSet& operator=(const ScopedSet&) = delete;
  ~ScopedSet() { slot_ = std::move(old_); }

 private:
  T& slot_;
  T old_;
};

}  // namespace base
