#include "orvanel/data/store/system_ops.h"

#include <thread>
#include <utility>
#include <system_error>

namespace orvanel::store {

int read_globe_key_usage(platform::IntegerPreferences& prefs) {
  std::optional<std::int64_t> v = prefs.read(kGlobeKeyPreference);
  if (!v || *v == 2) return 1;
  if (*v == 0) return 0;
  return 2;
}

bool set_globe_key_emoji_picker(platform::IntegerPreferences& prefs, bool automation, bool enable) {
  if (automation) return false;
  if (!prefs.synchronize()) return false;
  // A different choice of the user is never overwritten.
  if (read_globe_key_usage(prefs) == 2) return false;
  if (!prefs.write(kGlobeKeyPreference, enable ? 2 : 0)) return false;
  if (!prefs.synchronize()) return false;
  return read_globe_key_usage(prefs) == (enable ? 1 : 0);
}

void request_system_permission(const OrvanelStore& s, std::string_view name) {
  if (s.automation) return;
  auto open = [&](std::string_view url) {
    if (s.opener) s.opener->open(url);
  };
  if (name == "ax" || name == "accessibility") {
    if (s.system_permissions) s.system_permissions->prompt_accessibility();
  } else if (name == "mic" || name == "microphone") {
    open(kMicrophonePane);
  } else if (name == "input" || name == "input_monitoring") {
    if (!s.system_permissions || !s.system_permissions->request_input_monitoring()) open(kInputMonitoringPane);
  }
}

void activate_app(platform::WindowSystem& windows) { windows.activate_app(); }

namespace {

struct ControllerSlot {
  std::mutex lock;
  std::shared_ptr<platform::UpdateController> controller;
};
ControllerSlot& controller_slot() {
  static ControllerSlot* slot = new ControllerSlot;
  return *slot;
}

struct ReceiverSlot {
  std::mutex lock;
  std::shared_ptr<const ActionReceiver> receiver;
};
ReceiverSlot& receiver_slot() {
  static ReceiverSlot* slot = new ReceiverSlot;
  return *slot;
}

struct WindowsSlot {
  std::mutex lock;
  std::shared_ptr<platform::WindowSystem> windows = std::make_shared<platform::MemoryWindowSystem>();
};
WindowsSlot& windows_slot() {
  static WindowsSlot* slot = new WindowsSlot;
  return *slot;
}

}  // namespace

void set_update_controller(std::shared_ptr<platform::UpdateController> controller) {
  std::lock_guard guard(controller_slot().lock);
  controller_slot().controller = std::move(controller);
}

std::shared_ptr<platform::UpdateController> update_controller() {
  std::lock_guard guard(controller_slot().lock);
  return controller_slot().controller;
}

void check_for_updates_on_main(platform::WindowSystem& windows) {
  std::shared_ptr<platform::UpdateController> c = update_controller();
  if (!c) return;
  activate_app(windows);
  c->check_for_updates();
}

void set_action_receiver(ActionReceiver receiver) {
  auto r = receiver ? std::make_shared<const ActionReceiver>(std::move(receiver)) : nullptr;
  std::lock_guard guard(receiver_slot().lock);
  receiver_slot().receiver = std::move(r);
}

void dispatch_action_async(std::string name, std::string argument) {
  std::shared_ptr<const ActionReceiver> r;
  {
    std::lock_guard guard(receiver_slot().lock);
    r = receiver_slot().receiver;
  }
  if (!r) return;
  try {
    std::thread([r, name = std::move(name), argument = std::move(argument)] { (*r)(name, argument); }).detach();
  } catch (const std::system_error&) {
    // No thread: the action is dropped, as a closed receiver would.
  }
}

std::shared_ptr<platform::WindowSystem> window_system() {
  std::lock_guard guard(windows_slot().lock);
  return windows_slot().windows;
}

void set_window_system(std::shared_ptr<platform::WindowSystem> windows) {
  std::lock_guard guard(windows_slot().lock);
  windows_slot().windows = std::move(windows);
}

TrayMonitors::TrayMonitors(std::shared_ptr<platform::WindowSystem> windows, Dismiss dismiss)
    : windows_(std::move(windows)), dismiss_(std::move(dismiss)) {}

TrayMonitors::~TrayMonitors() { remove(); }

void TrayMonitors::set_enabled(bool enabled) {
  if (!enabled) {
    remove();
    return;
  }
  {
    std::lock_guard guard(lock_);
    if (global_ || local_) return;
  }
  using namespace platform;
  // Built outside the lock, stored under it.
  MonitorToken g = windows_->add_global_monitor(kLeftMouseDownMask | kRightMouseDownMask,
                                                [this](const UiEvent&) { outside_click(); });
  MonitorToken l = windows_->add_local_monitor(kLeftMouseDownMask | kRightMouseDownMask | kKeyDownMask,
                                               [this](const UiEvent& e) { return local_event(e); });
  MonitorToken o = windows_->observe_key_window(
      [this](const std::optional<WindowInfo>& w) { window_became_key(w); });
  std::lock_guard guard(lock_);
  global_ = g;
  local_ = l;
  observer_ = o;
}

void TrayMonitors::remove() {
  std::optional<platform::MonitorToken> g, l, o;
  {
    std::lock_guard guard(lock_);
    g = std::exchange(global_, std::nullopt);
    l = std::exchange(local_, std::nullopt);
    o = std::exchange(observer_, std::nullopt);
  }
  if (g) windows_->remove_monitor(*g);
  if (l) windows_->remove_monitor(*l);
  if (o) windows_->remove_observer(*o);
}

bool TrayMonitors::installed() const {
  std::lock_guard guard(lock_);
  return global_.has_value();
}

namespace {
bool is_tray_window(const platform::WindowInfo& w) {
  return w.class_name.find("StatusBar") != std::string::npos || w.class_name.find("Popover") != std::string::npos;
}
}  // namespace

bool TrayMonitors::mouse_in_tray_window() {
  const double x = windows_->mouse_x(), y = windows_->mouse_y();
  for (const platform::WindowInfo& w : windows_->windows()) {
    if (!w.visible || !is_tray_window(w)) continue;
    const platform::ScreenRect& f = w.frame;
    if (x >= f.x && x <= f.x + f.width && y >= f.y && y <= f.y + f.height) return true;
  }
  return false;
}

void TrayMonitors::dismiss() {
  // A second event before the removal takes effect finds nothing to remove
  // and sends nothing more.
  bool had;
  {
    std::lock_guard guard(lock_);
    had = global_.has_value();
  }
  remove();
  if (had && dismiss_) dismiss_();
}

void TrayMonitors::outside_click() {
  if (!mouse_in_tray_window()) dismiss();
}

std::optional<platform::UiEvent> TrayMonitors::local_event(const platform::UiEvent& event) {
  if (event.type == platform::UiEventType::KeyDown) {
    if (event.key_code == 53) {
      dismiss();
      return std::nullopt;
    }
    return event;
  }
  if (!mouse_in_tray_window()) dismiss();
  return event;
}

void TrayMonitors::window_became_key(const std::optional<platform::WindowInfo>& window) {
  if (!window) return;
  const std::string& c = window->class_name;
  if (c.find("Popover") != std::string::npos || c.find("StatusBar") != std::string::npos ||
      c.find("OrvanelHudPanel") != std::string::npos)
    return;
  dismiss();
}

TrayMonitors& tray_monitors() {
  static TrayMonitors* monitors =
      new TrayMonitors(window_system(), [] { dispatch_action_async("tray_dismiss", ""); });
  return *monitors;
}

void set_tray_dismiss_monitors(bool enabled) { tray_monitors().set_enabled(enabled); }

}  // namespace orvanel::store
