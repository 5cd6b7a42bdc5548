#pragma once
// Software updates: whether they are on, the update framework's standard
// controller started once with our own user-driver delegate, the version a
// background check found (reported to a listener on a thread of its own),
// and the application's version text.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/system.h"

namespace orvanel::store {

// Reads a value of the application's information ("SUFeedURL",
// "CFBundleIdentifier", "CFBundleShortVersionString").
using BundleReader = std::function<std::optional<std::string>(std::string_view key)>;

class Updater final : public platform::UpdateDriverDelegate {
 public:
  using Listener = std::function<void(const std::string& version)>;
  Updater(std::shared_ptr<platform::UpdateFramework> framework, BundleReader bundle);

  // Installs the listener (replacing an earlier one) and, the first time
  // only, posts the set-up to the main queue. Nothing in automation runs.
  void start(Listener listener, bool automation);
  // Main thread: loads the framework and starts the controller.
  void setup();
  bool enabled() const { return enabled_.load(); }
  // Calls the listener on a new thread, when one is installed.
  void notify_pending_update(std::string version);

  bool supports_gentle_reminders() override { return true; }
  bool should_handle_scheduled_update(bool immediate_focus) override { return immediate_focus; }
  void will_show_update(bool will_show, std::optional<bool> user_initiated,
                        std::string_view display_version) override;
  void did_receive_attention() override;
  void will_finish_session() override;

 private:
  std::shared_ptr<platform::UpdateFramework> framework_;
  BundleReader bundle_;
  std::mutex lock_;
  std::shared_ptr<const Listener> listener_;
  std::atomic<bool> started_{false};
  std::atomic<bool> enabled_{false};
  std::shared_ptr<platform::UpdateController> controller_;
};

// The process's updater (no update framework on this system).
Updater& updater();

// The application's version: its "CFBundleShortVersionString", else "0.1.0"
// (also in automation runs).
std::string app_version(const BundleReader& bundle, bool automation);

}  // namespace orvanel::store
