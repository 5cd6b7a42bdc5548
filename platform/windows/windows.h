#pragma once
// The window system as the application sees it: its own windows in window
// order, the mouse location, monitors of mouse and key events (events of
// other applications, and this application's own, which a monitor may
// swallow), the notice that a window became key, and bringing the
// application to the front.
//
// This program opens no windows of the desktop session itself (the front
// end draws them), so `MemoryWindowSystem` is both the honest stand-in and
// what tests drive: they place windows and the mouse and send events.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;  // origin at the bottom left
};

struct WindowInfo {
  std::string class_name;
  bool visible = true;
  ScreenRect frame;
};

enum class UiEventType : std::uint8_t { LeftMouseDown, RightMouseDown, KeyDown };
struct UiEvent {
  UiEventType type = UiEventType::LeftMouseDown;
  std::uint16_t key_code = 0;
};

// Event masks.
inline constexpr std::uint32_t kLeftMouseDownMask = 1u << 0;
inline constexpr std::uint32_t kRightMouseDownMask = 1u << 1;
inline constexpr std::uint32_t kKeyDownMask = 1u << 2;
std::uint32_t event_mask(UiEventType type);

using MonitorToken = std::uint64_t;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual double mouse_x() = 0;
  virtual double mouse_y() = 0;
  virtual std::vector<WindowInfo> windows() = 0;
  // Events bound for other applications.
  virtual MonitorToken add_global_monitor(std::uint32_t mask, std::function<void(const UiEvent&)> handler) = 0;
  // This application's own events; the handler answers the event to deliver,
  // or none to swallow it.
  virtual MonitorToken add_local_monitor(std::uint32_t mask,
                                         std::function<std::optional<UiEvent>(const UiEvent&)> handler) = 0;
  virtual void remove_monitor(MonitorToken token) = 0;
  // A window of the application became key (none: the notice named no window).
  virtual MonitorToken observe_key_window(std::function<void(const std::optional<WindowInfo>&)> handler) = 0;
  virtual void remove_observer(MonitorToken token) = 0;
  virtual void activate_app() = 0;
};

class MemoryWindowSystem final : public WindowSystem {
 public:
  double mouse_x() override;
  double mouse_y() override;
  std::vector<WindowInfo> windows() override;
  MonitorToken add_global_monitor(std::uint32_t mask, std::function<void(const UiEvent&)> handler) override;
  MonitorToken add_local_monitor(std::uint32_t mask,
                                 std::function<std::optional<UiEvent>(const UiEvent&)> handler) override;
  void remove_monitor(MonitorToken token) override;
  MonitorToken observe_key_window(std::function<void(const std::optional<WindowInfo>&)> handler) override;
  void remove_observer(MonitorToken token) override;
  void activate_app() override;

  void set_mouse(double x, double y);
  void set_windows(std::vector<WindowInfo> windows);
  // Sends an event of another application to the global monitors.
  void send_global(const UiEvent& event);
  // Sends one of the application's own events through the local monitors;
  // the event delivered, or none when a monitor swallowed it.
  std::optional<UiEvent> send_local(const UiEvent& event);
  void become_key(const std::optional<WindowInfo>& window);
  std::size_t monitor_count() const;
  std::size_t observer_count() const;
  int activations() const;

 private:
  mutable std::mutex lock_;
  double mouse_x_ = 0, mouse_y_ = 0;
  std::vector<WindowInfo> windows_;
  MonitorToken next_ = 1;
  std::map<MonitorToken, std::pair<std::uint32_t, std::function<void(const UiEvent&)>>> global_;
  std::map<MonitorToken, std::pair<std::uint32_t, std::function<std::optional<UiEvent>(const UiEvent&)>>> local_;
  std::map<MonitorToken, std::function<void(const std::optional<WindowInfo>&)>> observers_;
  int activations_ = 0;
};

}  // namespace platform
