#include "platform/windows/windows.h"

#include <utility>

namespace platform {

std::uint32_t event_mask(UiEventType type) {
  switch (type) {
    case UiEventType::LeftMouseDown:
      return kLeftMouseDownMask;
    case UiEventType::RightMouseDown:
      return kRightMouseDownMask;
    case UiEventType::KeyDown:
      return kKeyDownMask;
  }
  return 0;
}

double MemoryWindowSystem::mouse_x() {
  std::lock_guard guard(lock_);
  return mouse_x_;
}
double MemoryWindowSystem::mouse_y() {
  std::lock_guard guard(lock_);
  return mouse_y_;
}
std::vector<WindowInfo> MemoryWindowSystem::windows() {
  std::lock_guard guard(lock_);
  return windows_;
}

MonitorToken MemoryWindowSystem::add_global_monitor(std::uint32_t mask, std::function<void(const UiEvent&)> handler) {
  std::lock_guard guard(lock_);
  MonitorToken t = next_++;
  global_.emplace(t, std::make_pair(mask, std::move(handler)));
  return t;
}

MonitorToken MemoryWindowSystem::add_local_monitor(std::uint32_t mask,
                                                   std::function<std::optional<UiEvent>(const UiEvent&)> handler) {
  std::lock_guard guard(lock_);
  MonitorToken t = next_++;
  local_.emplace(t, std::make_pair(mask, std::move(handler)));
  return t;
}

void MemoryWindowSystem::remove_monitor(MonitorToken token) {
  std::lock_guard guard(lock_);
  global_.erase(token);
  local_.erase(token);
}

MonitorToken MemoryWindowSystem::observe_key_window(std::function<void(const std::optional<WindowInfo>&)> handler) {
  std::lock_guard guard(lock_);
  MonitorToken t = next_++;
  observers_.emplace(t, std::move(handler));
  return t;
}

void MemoryWindowSystem::remove_observer(MonitorToken token) {
  std::lock_guard guard(lock_);
  observers_.erase(token);
}

void MemoryWindowSystem::activate_app() {
  std::lock_guard guard(lock_);
  ++activations_;
}

void MemoryWindowSystem::set_mouse(double x, double y) {
  std::lock_guard guard(lock_);
  mouse_x_ = x;
  mouse_y_ = y;
}

void MemoryWindowSystem::set_windows(std::vector<WindowInfo> windows) {
  std::lock_guard guard(lock_);
  windows_ = std::move(windows);
}

// Handlers run without the lock: they call back into the window system.
void MemoryWindowSystem::send_global(const UiEvent& event) {
  std::vector<std::function<void(const UiEvent&)>> handlers;
  {
    std::lock_guard guard(lock_);
    for (auto& [t, m] : global_)
      if (m.first & event_mask(event.type)) handlers.push_back(m.second);
  }
  for (auto& h : handlers)
    h(event);
}

std::optional<UiEvent> MemoryWindowSystem::send_local(const UiEvent& event) {
  std::vector<std::function<std::optional<UiEvent>(const UiEvent&)>> handlers;
  {
    std::lock_guard guard(lock_);
    for (auto& [t, m] : local_)
      if (m.first & event_mask(event.type)) handlers.push_back(m.second);
  }
  std::optional<UiEvent> e = event;
  for (auto& h : handlers) {
    if (!e) break;
    e = h(*e);
  }
  return e;
}

void MemoryWindowSystem::become_key(const std::optional<WindowInfo>& window) {
  std::vector<std::function<void(const std::optional<WindowInfo>&)>> handlers;
  {
    std::lock_guard guard(lock_);
    for (auto& [t, h] : observers_)
      handlers.push_back(h);
  }
  for (auto& h : handlers)
    h(window);
}

std::size_t MemoryWindowSystem::monitor_count() const {
  std::lock_guard guard(lock_);
  return global_.size() + local_.size();
}

std::size_t MemoryWindowSystem::observer_count() const {
  std::lock_guard guard(lock_);
  return observers_.size();
}

int MemoryWindowSystem::activations() const {
  std::lock_guard guard(lock_);
  return activations_;
}

}  // namespace platform
