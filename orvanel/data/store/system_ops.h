#pragma once
// The system around dictation: privacy permissions, the Globe key's action,
// update checks, bringing the application to the front, and the monitors
// that close the tray popover when the user clicks elsewhere, another
// window becomes key or Escape is pressed.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/store/store.h"
#include "platform/system/system.h"
#include "platform/windows/windows.h"

namespace orvanel::store {

inline constexpr std::string_view kGlobeKeyDomain = "com.apple.HIToolbox";
inline constexpr std::string_view kGlobeKeyPreference = "AppleFnUsageType";
inline constexpr std::string_view kMicrophonePane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
inline constexpr std::string_view kInputMonitoringPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
inline constexpr std::string_view kKeyboardPane = "x-apple.systempreferences:com.apple.Keyboard-Settings.extension";

// The Globe key's action: 1 the emoji picker (also when nothing is stored),
// 0 nothing, 2 another use.
int read_globe_key_usage(platform::IntegerPreferences& prefs);
// Sets the Globe key to show the emoji picker (or do nothing). Never
// overwrites another use the user chose; true only when the value read back
// is the one asked for.
bool set_globe_key_emoji_picker(platform::IntegerPreferences& prefs, bool automation, bool enable);

// Asks the system for a permission, or opens its privacy pane ("mic",
// "microphone", "ax", "accessibility", "input", "input_monitoring"; other
// names do nothing; nothing in automation runs).
void request_system_permission(const OrvanelStore& s, std::string_view name);

// Brings the application to the front.
void activate_app(platform::WindowSystem& windows);

// The update controller made at start-up, if any (process-wide).
void set_update_controller(std::shared_ptr<platform::UpdateController> controller);
std::shared_ptr<platform::UpdateController> update_controller();
// On the main thread: front, then a check the user asked for; nothing
// without a controller.
void check_for_updates_on_main(platform::WindowSystem& windows);

// Runs a UI action on a thread of its own when a receiver is registered.
using ActionReceiver = std::function<void(std::string_view name, std::string_view argument)>;
void set_action_receiver(ActionReceiver receiver);
void dispatch_action_async(std::string name, std::string argument);

// The process's window system (the stand-in unless replaced).
std::shared_ptr<platform::WindowSystem> window_system();
void set_window_system(std::shared_ptr<platform::WindowSystem> windows);

// The tray's dismissal monitors: present together or absent together.
class TrayMonitors {
 public:
  using Dismiss = std::function<void()>;
  TrayMonitors(std::shared_ptr<platform::WindowSystem> windows, Dismiss dismiss);
  ~TrayMonitors();

  // Main thread: installs once on opening, removes on closing.
  void set_enabled(bool enabled);
  // Any thread.
  void remove();
  bool installed() const;
  // Main thread: the mouse is inside a visible tray window (edges included).
  bool mouse_in_tray_window();

 private:
  void dismiss();
  void outside_click();
  std::optional<platform::UiEvent> local_event(const platform::UiEvent& event);
  void window_became_key(const std::optional<platform::WindowInfo>& window);

  std::shared_ptr<platform::WindowSystem> windows_;
  Dismiss dismiss_;
  mutable std::mutex lock_;
  std::optional<platform::MonitorToken> global_, local_, observer_;
};

// The process's tray monitors, sending "tray_dismiss" through
// `dispatch_action_async`.
TrayMonitors& tray_monitors();
// Posted to the main queue by the tray's open and close action.
void set_tray_dismiss_monitors(bool enabled);

}  // namespace orvanel::store
