#include "vorn/abort.h"

namespace vorn {

AbortRegistration& AbortRegistration::operator=(AbortRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = other.id_;
  }
  return *this;
}

void AbortRegistration::reset() {
  std::shared_ptr<AbortState> state = state_.lock();
  state_.reset();
  if (!state) return;
  AbortListener released;
  {
    std::lock_guard guard(state->lock);
    auto it = state->listeners.find(id_);
    if (it != state->listeners.end()) {
      released = std::move(it->second);
      state->listeners.erase(it);
    }
  }
  // `released` and the temporary strong reference go here, outside the lock.
}

bool AbortSignal::aborted() const {
  std::lock_guard guard(state_->lock);
  return state_->aborted;
}

AbortRegistration AbortSignal::on_abort(std::function<void()> listener) const {
  auto shared = std::make_shared<const std::function<void()>>(std::move(listener));
  std::uint64_t id;
  {
    std::lock_guard guard(state_->lock);
    id = state_->next_id++;
    if (!state_->aborted) {
      state_->listeners[id] = std::move(shared);
      return AbortRegistration(state_, id);
    }
  }
  (*shared)();
  return AbortRegistration(state_, id);
}

void AbortController::abort() {
  std::unordered_map<std::uint64_t, AbortListener> fired;
  {
    std::lock_guard guard(state_->lock);
    if (state_->aborted) return;
    state_->aborted = true;
    fired.swap(state_->listeners);
  }
  for (auto& [id, listener] : fired) (*listener)();
}

}  // namespace vorn
