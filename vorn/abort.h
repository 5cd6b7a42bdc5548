#pragma once
// Once-only cancellation. A controller fires; any number of signals watch.
// Firing calls every registered listener once, outside the state's lock,
// and marks the signal aborted for good.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vorn {

using AbortListener = std::shared_ptr<const std::function<void()>>;

struct AbortState {
  std::mutex lock;
  std::unordered_map<std::uint64_t, AbortListener> listeners;
  std::uint64_t next_id = 0;
  bool aborted = false;
};

// Removes its listener when dropped, if the signal still lives and the
// listener has not fired. Keeps nothing else alive.
class AbortRegistration {
 public:
  AbortRegistration() = default;
  AbortRegistration(std::weak_ptr<AbortState> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
  AbortRegistration(AbortRegistration&&) noexcept = default;
  AbortRegistration& operator=(AbortRegistration&& other) noexcept;
  AbortRegistration(const AbortRegistration&) = delete;
  AbortRegistration& operator=(const AbortRegistration&) = delete;
  ~AbortRegistration() { reset(); }

  std::uint64_t id() const { return id_; }
  void reset();

 private:
  std::weak_ptr<AbortState> state_;
  std::uint64_t id_ = 0;
};

class AbortSignal {
 public:
  explicit AbortSignal(std::shared_ptr<AbortState> state) : state_(std::move(state)) {}

  bool aborted() const;

  // Registers `listener`; on a signal that has already fired, runs it at once
  // on this thread instead and stores nothing.
  AbortRegistration on_abort(std::function<void()> listener) const;

 private:
  std::shared_ptr<AbortState> state_;
};

class AbortController {
 public:
  AbortController() : state_(std::make_shared<AbortState>()) {}
  AbortSignal signal() const { return AbortSignal(state_); }
  void abort();

 private:
  std::shared_ptr<AbortState> state_;
};

}  // namespace vorn
