// Permissions, the Globe key, update checks and the tray's dismissal
// monitors, against the in-memory platform.

#include <gtest/gtest.h>

#include <atomic>

#include "orvanel/data/store/actions.h"
#include "orvanel/data/store/system_ops.h"
#include "platform/dispatch/main_queue.h"

namespace orvanel::store {
namespace {

struct Machine {
  OrvanelStore s = OrvanelStore::make(false);
  std::shared_ptr<platform::HeldPermissions> perms = std::make_shared<platform::HeldPermissions>();
  std::shared_ptr<platform::MemoryPreferences> prefs = std::make_shared<platform::MemoryPreferences>();
  std::shared_ptr<platform::RecordingOpener> opener = std::make_shared<platform::RecordingOpener>();
  Machine() {
    s.system_permissions = perms;
    s.keyboard_preferences = prefs;
    s.opener = opener;
  }
  ActionReply run(std::string_view name, std::string_view a = {}) { return route_action(s, name, a, {}, {}, 0); }
};

TEST(SystemOps, GlobeKeyUsageReadsThePreference) {
  platform::MemoryPreferences prefs;
  const std::pair<std::optional<std::int64_t>, int> cases[] = {{std::nullopt, 1}, {2, 1}, {0, 0}, {3, 2}, {1, 2}};
  for (auto [stored, usage] : cases) {
    prefs.set(kGlobeKeyPreference, stored);
    EXPECT_EQ(read_globe_key_usage(prefs), usage) << (stored ? *stored : -1);
  }
  platform::UnavailablePreferences none;
  EXPECT_EQ(read_globe_key_usage(none), 1);
}

TEST(SystemOps, FnEmojiPickerChangesThePreferenceOrOpensKeyboardSettings) {
  Machine m;
  EXPECT_EQ(m.run("fn_emoji_picker", "yes").error, "Select fn as the hotkey first.");
  EXPECT_EQ(m.run("fn_emoji_picker", "false"), ActionReply::ok());
  EXPECT_EQ(m.prefs->read(kGlobeKeyPreference), 0);
  EXPECT_EQ(m.run("fn_emoji_picker", "true"), ActionReply::ok());
  EXPECT_EQ(m.prefs->read(kGlobeKeyPreference), 2);
  EXPECT_TRUE(m.opener->opened().empty());

  // Another use (changing the input source) is never overwritten.
  m.prefs->set(kGlobeKeyPreference, 1);
  EXPECT_EQ(m.run("fn_emoji_picker", "false").error, "Choose the Globe key action in Keyboard settings.");
  EXPECT_EQ(m.prefs->read(kGlobeKeyPreference), 1);
  EXPECT_EQ(m.opener->opened(), std::vector<std::string>{std::string(kKeyboardPane)});

  // A write that does not stick, or a domain that cannot be synchronized, fails.
  m.prefs->set(kGlobeKeyPreference, 0);
  m.prefs->ignore_writes(true);
  EXPECT_FALSE(m.run("fn_emoji_picker", "true").success);
  m.prefs->ignore_writes(false);
  m.prefs->fail_synchronize(true);
  EXPECT_FALSE(m.run("fn_emoji_picker", "true").success);
  EXPECT_FALSE(set_globe_key_emoji_picker(*m.prefs, true, true));

  // This system's own domain cannot be changed.
  m.s.keyboard_preferences = std::make_shared<platform::UnavailablePreferences>();
  EXPECT_FALSE(m.run("fn_emoji_picker", "true").success);

  // The simulated cache stands in for the system.
  m.s.globe_key_usage = 2;
  EXPECT_EQ(m.run("fn_emoji_picker", "false"), ActionReply::ok());
  EXPECT_EQ(m.s.globe_key_usage, 0);
}

TEST(SystemOps, RequestPermissionAsksTheSystemOrTheCache) {
  Machine m;
  struct Case {
    std::string_view name;
    std::vector<std::string> opened;
    int prompts;
  };
  const Case cases[] = {{"mic", {std::string(kMicrophonePane)}, 0},
                        {"microphone", {std::string(kMicrophonePane)}, 0},
                        {"ax", {}, 1},
                        {"accessibility", {}, 1},
                        {"input", {std::string(kInputMonitoringPane)}, 1},
                        {"input_monitoring", {std::string(kInputMonitoringPane)}, 1},
                        {"camera", {}, 0}};
  for (const Case& c : cases) {
    Machine fresh;
    EXPECT_EQ(fresh.run("request_permission", c.name), ActionReply::ok());
    EXPECT_EQ(fresh.opener->opened(), c.opened) << c.name;
    EXPECT_EQ(fresh.perms->prompts(), c.prompts) << c.name;
  }
  // Input monitoring already granted: no pane.
  m.perms->set({false, false, true});
  m.run("request_permission", "input");
  EXPECT_TRUE(m.opener->opened().empty());

  // With the cache present nothing of the system is called.
  m.s.permissions = PermissionCache{};
  m.run("request_permission", "microphone");
  m.run("request_permission", "camera");
  EXPECT_TRUE(m.s.permissions->microphone);
  EXPECT_FALSE(m.s.permissions->accessibility);
  EXPECT_TRUE(m.opener->opened().empty());
  EXPECT_EQ(m.perms->prompts(), 1);
}

struct CountingController final : platform::UpdateController {
  std::atomic<int> checks{0};
  void check_for_updates() override { ++checks; }
};

TEST(SystemOps, CheckUpdatesFrontsTheAppAndAsksTheControllerOnTheMainQueue) {
  platform::dispatch::drain_main_queue();
  auto windows = std::make_shared<platform::MemoryWindowSystem>();
  set_window_system(windows);
  Machine m;
  m.s.pending_update_version = "2.0";
  EXPECT_EQ(m.run("check_updates"), ActionReply::ok());
  EXPECT_EQ(m.s.pending_update_version, "");
  EXPECT_EQ(platform::dispatch::drain_main_queue(), 0u);  // no controller: nothing posted

  auto controller = std::make_shared<CountingController>();
  set_update_controller(controller);
  m.run("check_updates");
  EXPECT_EQ(controller->checks, 0);
  EXPECT_EQ(platform::dispatch::drain_main_queue(), 1u);
  EXPECT_EQ(controller->checks, 1);
  EXPECT_EQ(windows->activations(), 1);

  OrvanelStore automated = OrvanelStore::make(true);
  route_action(automated, "check_updates", {}, {}, {}, 0);
  EXPECT_EQ(platform::dispatch::drain_main_queue(), 0u);
  set_update_controller(nullptr);
}

struct Tray {
  std::shared_ptr<platform::MemoryWindowSystem> ws = std::make_shared<platform::MemoryWindowSystem>();
  int dismissals = 0;
  TrayMonitors monitors{ws, [this] { ++dismissals; }};
  Tray() {
    ws->set_windows({{"NSStatusBarWindow", true, {100, 900, 30, 22}},
                     {"_NSPopoverWindow", true, {50, 500, 300, 400}},
                     {"SettingsWindow", true, {0, 0, 800, 600}}});
    monitors.set_enabled(true);
  }
};

TEST(TrayMonitors, InstallOnceAndRemoveTogether) {
  Tray t;
  t.monitors.set_enabled(true);
  EXPECT_EQ(t.ws->monitor_count(), 2u);
  EXPECT_EQ(t.ws->observer_count(), 1u);
  t.monitors.set_enabled(false);
  EXPECT_EQ(t.ws->monitor_count(), 0u);
  EXPECT_EQ(t.ws->observer_count(), 0u);
  EXPECT_EQ(t.dismissals, 0);
}

TEST(TrayMonitors, ClicksInsideKeepTheTrayAndClicksElsewhereCloseItOnce) {
  using platform::UiEvent;
  using platform::UiEventType;
  Tray t;
  t.ws->set_mouse(110, 910);  // the status item
  t.ws->send_global({UiEventType::LeftMouseDown, 0});
  t.ws->set_mouse(350, 700);  // the popover's right edge
  t.ws->send_global({UiEventType::RightMouseDown, 0});
  EXPECT_EQ(t.dismissals, 0);
  t.ws->set_mouse(351, 700);
  t.ws->send_global({UiEventType::LeftMouseDown, 0});
  EXPECT_EQ(t.dismissals, 1);
  EXPECT_EQ(t.ws->monitor_count(), 0u);
  t.ws->send_global({UiEventType::LeftMouseDown, 0});
  EXPECT_EQ(t.dismissals, 1);

  // A hidden popover does not count as inside.
  Tray hidden;
  hidden.ws->set_windows({{"_NSPopoverWindow", false, {0, 0, 100, 100}}});
  hidden.ws->set_mouse(10, 10);
  auto delivered = hidden.ws->send_local({UiEventType::LeftMouseDown, 0});
  EXPECT_TRUE(delivered.has_value());  // still delivered
  EXPECT_EQ(hidden.dismissals, 1);
}

TEST(TrayMonitors, EscapeClosesAndIsSwallowedOtherKeysPass) {
  using platform::UiEventType;
  Tray t;
  auto a = t.ws->send_local({UiEventType::KeyDown, 0});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->key_code, 0);
  EXPECT_EQ(t.dismissals, 0);
  EXPECT_FALSE(t.ws->send_local({UiEventType::KeyDown, 53}).has_value());
  EXPECT_EQ(t.dismissals, 1);
}

TEST(TrayMonitors, KeyWindowsOtherThanTrayAndHudClose) {
  const std::pair<std::optional<std::string>, int> cases[] = {
      {std::nullopt, 0}, {"OrvanelHudPanel", 0}, {"_NSPopoverWindow", 0}, {"NSStatusBarWindow", 0}, {"SettingsWindow", 1}};
  for (const auto& [cls, dismissed] : cases) {
    Tray t;
    std::optional<platform::WindowInfo> w;
    if (cls) w = platform::WindowInfo{*cls, true, {}};
    t.ws->become_key(w);
    EXPECT_EQ(t.dismissals, dismissed) << cls.value_or("none");
  }
}

TEST(TrayMonitors, OpenStateActionPostsTheMonitorsOutsideAutomation) {
  platform::dispatch::drain_main_queue();
  Machine m;
  m.run("tray_open_state", "open");
  EXPECT_TRUE(m.s.tray_open);
  EXPECT_EQ(platform::dispatch::drain_main_queue(), 1u);
  EXPECT_TRUE(tray_monitors().installed());
  m.run("tray_open_state", "0");
  EXPECT_EQ(platform::dispatch::drain_main_queue(), 1u);
  EXPECT_FALSE(tray_monitors().installed());

  OrvanelStore automated = OrvanelStore::make(true);
  route_action(automated, "tray_open_state", "1", {}, {}, 0);
  EXPECT_TRUE(automated.tray_open);
  EXPECT_EQ(platform::dispatch::drain_main_queue(), 0u);
}

}  // namespace
}  // namespace orvanel::store
