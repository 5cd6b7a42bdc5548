// Plug-in changes and the probe of every agent client: the actions mark
// what is to happen, the work runs on its own thread without the store
// lock, and the outcome is written under it.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

#include "orvanel/data/store/actions.h"
#include "orvanel/data/store/agent_change.h"
#include "orvanel/data/store/data_object.h"
#include "orvanel/data/store/tests/load_fixture.h"
#include "orvanel/data/testing/temp_dir.h"
#include "orvanel/data/store/hotkey_tap.h"
#include "orvanel/data/store/system_ops.h"
#include "platform/input/key_tap.h"

#include <thread>

namespace orvanel::store {
namespace {

std::optional<AgentStatus> status_of(const OrvanelStore& s, AgentKind k) {
  return s.agent_statuses[static_cast<std::size_t>(k)];
}

// A ready data object on a fresh data directory, counting notifications.
struct Data {
  testing::TempDir tmp;
  OrvanelData data;
  std::mutex lock;
  std::condition_variable cv;
  int notified = 0;
  Data() {
    ::unsetenv("LORAM_AGENT");
    testing_support::load_from(data, tmp.path());
    data.add_change_listener([this] {
      std::lock_guard guard(lock);
      ++notified;
      cv.notify_all();
    });
  }
  ActionReply act(std::string name, std::string a = {}) {
    return std::get<ActionReply>(data.call("dispatchAction", {std::move(name), std::move(a)}).value);
  }
  int count() {
    std::lock_guard guard(lock);
    return notified;
  }
  void wait_past(int before) {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return notified > before; });
  }
  OrvanelStore copy() {
    OrvanelStore out;
    data.with_store([&](OrvanelStore& s) {
      out.agent_statuses[0] = s.agent_statuses[0];
      out.agent_statuses[1] = s.agent_statuses[1];
      out.agent_statuses[2] = s.agent_statuses[2];
      out.agent_error = s.agent_error;
    });
    return out;
  }
};

TEST(PluginChange, RunsOffTheLockAndStoresItsOutcome) {
  Data d;
  std::promise<std::expected<void, std::string>> answer;
  std::shared_future<std::expected<void, std::string>> answered = answer.get_future().share();
  std::promise<AgentChange> seen;
  d.data.set_plugin_changer([&](const AgentChange& change) {
    seen.set_value(change);
    return answered.get();
  });
  d.data.with_store([](OrvanelStore& s) {
    s.agent_statuses[0] = AgentStatus::NotConnected;
    s.agent_error = "old";
    s.agent_feedback = "old";
  });
  EXPECT_EQ(d.act("install_plugin", "claudeCode"), ActionReply::ok());
  EXPECT_EQ(seen.get_future().get(), (AgentChange{AgentKind::ClaudeCode, true, AgentStatus::NotConnected}));
  OrvanelStore during = d.copy();
  EXPECT_EQ(status_of(during, AgentKind::ClaudeCode), AgentStatus::Updating);
  EXPECT_EQ(during.agent_error, "");
  // While it runs, a second change is refused.
  EXPECT_FALSE(d.act("install_plugin", "claudeCode").success);
  const int before = d.count();
  answer.set_value(std::unexpected(std::string("Update or install the agent CLI first.")));
  d.wait_past(before);
  OrvanelStore after = d.copy();
  EXPECT_EQ(status_of(after, AgentKind::ClaudeCode), AgentStatus::NotConnected);
  EXPECT_EQ(after.agent_error, "Claude Code: Update or install the agent CLI first.");
}

TEST(PluginChange, OutcomesWritten) {
  OrvanelStore s = OrvanelStore::make(false);
  apply_plugin_change(s, {AgentKind::Codex, true, AgentStatus::NotConnected}, {});
  EXPECT_EQ(status_of(s, AgentKind::Codex), AgentStatus::Plugin);
  apply_plugin_change(s, {AgentKind::Codex, false, AgentStatus::Plugin}, {});
  EXPECT_EQ(status_of(s, AgentKind::Codex), AgentStatus::NotConnected);
  apply_plugin_change(s, {AgentKind::Cursor, true, std::nullopt}, std::unexpected(std::string("Unsupported plugin host.")));
  EXPECT_EQ(s.agent_error, "Cursor: Unsupported plugin host.");
  EXPECT_EQ(status_of(s, AgentKind::Cursor), std::nullopt);
}

TEST(AgentProbe, OneAtATimeAndAChangeUnderWayKeepsUpdating) {
  Data d;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> probes{0};
  d.data.set_agent_prober([&] {
    ++probes;
    released.wait();
    std::array<AgentStatus, kAgentKindCount> out;
    out.fill(AgentStatus::Connected);
    return out;
  });
  d.data.with_store([](OrvanelStore& s) {
    s.agent_statuses[1] = AgentStatus::Updating;
    s.agent_error = "old";
  });
  EXPECT_EQ(d.act("refresh_agents"), ActionReply::ok());
  while (!d.data.probe_running())
    std::this_thread::yield();
  EXPECT_EQ(d.act("refresh_agents"), ActionReply::ok());  // dropped: one runs
  EXPECT_EQ(d.copy().agent_error, "");
  const int before = d.count();
  release.set_value();
  d.wait_past(before);
  while (d.data.probe_running())
    std::this_thread::yield();
  EXPECT_EQ(probes.load(), 1);
  OrvanelStore after = d.copy();
  EXPECT_EQ(status_of(after, AgentKind::ClaudeCode), AgentStatus::Connected);
  EXPECT_EQ(status_of(after, AgentKind::Codex), AgentStatus::Updating);
}

TEST(AgentProbe, AutomationReadsEveryClientAsNotConnectedAtOnce) {
  OrvanelStore s = OrvanelStore::make(true);
  s.agent_statuses[2] = AgentStatus::Connected;
  EXPECT_EQ(route_action(s, "refresh_agents", "", "", "", 0), ActionReply::ok());
  for (const auto& status : s.agent_statuses)
    EXPECT_EQ(status, AgentStatus::NotConnected);
  EXPECT_FALSE(s.agent_probe_wanted);
}

}  // namespace
}  // namespace orvanel::store

namespace orvanel::store {
namespace {

TEST(BackgroundServices, StartOnceWithTheStoreProbeAndWatchTheHotkey) {
  testing::TempDir tmp;
  ::unsetenv("LORAM_AGENT");
  ::setenv("ORVANEL_DATA_DIR", (tmp.path() / "Orvanel").c_str(), 1);
  // The services hold on to the program's data object for the rest of the
  // process, as they do in the program.
  static OrvanelData& data = *new OrvanelData;
  auto taps = std::make_shared<platform::ScriptedKeyTapSource>();
  taps->grant();
  data.enable_background_services(taps);
  static std::atomic<int> probes{0};
  data.set_agent_prober([] {
    ++probes;
    std::array<AgentStatus, kAgentKindCount> out;
    out.fill(AgentStatus::Missing);
    return out;
  });
  testing_support::load_from(data, tmp.path());
  // The hotkey's tap reaches the store: a press starts listening.
  EXPECT_TRUE(taps->deliver({platform::KeyEventType::FlagsChanged, 63, platform::kFlagSecondaryFn}));
  HotkeyState state{};
  data.with_store([&](OrvanelStore& s) { state = s.hotkey_state; });
  EXPECT_EQ(state, HotkeyState::Held);
  // Escape now belongs to dictation: swallowed, and it cancels.
  EXPECT_FALSE(taps->deliver({platform::KeyEventType::KeyDown, kEscapeKeyCode, 0}));
  data.with_store([&](OrvanelStore& s) { state = s.hotkey_state; });
  EXPECT_EQ(state, HotkeyState::Idle);
  EXPECT_TRUE(taps->deliver({platform::KeyEventType::KeyDown, kEscapeKeyCode, 0}));
  while (probes.load() == 0 || data.probe_running())
    std::this_thread::yield();
  EXPECT_EQ(probes.load(), 1);
  // The tray's dismissal reaches the store through the action receiver.
  dispatch_action_async("tray_dismiss", "");
  std::uint64_t dismissals = 0;
  while (dismissals == 0) {
    data.with_store([&](OrvanelStore& s) { dismissals = s.tray_dismissals; });
    std::this_thread::yield();
  }
  set_action_receiver(nullptr);
}

}  // namespace
}  // namespace orvanel::store

namespace orvanel::store {
namespace {

TEST(ClientApproval, AnEditorThatShowsTheEntryLaterIsMarkedConnected) {
  Data d;
  d.data.set_agent_changer([](const AgentChange&) { return std::expected<AgentStatus, std::string>(AgentStatus::NotConnected); });
  std::promise<AgentKind> waited;
  d.data.set_approval_waiter([&](AgentKind kind) {
    waited.set_value(kind);
    return true;
  });
  const int before = d.count();
  EXPECT_EQ(d.act("install_agent", "cursor"), ActionReply::ok());
  EXPECT_EQ(waited.get_future().get(), AgentKind::Cursor);
  d.wait_past(before + 2);  // the action, the change, the approval
  EXPECT_EQ(status_of(d.copy(), AgentKind::Cursor), AgentStatus::Connected);

  // Command-line clients and removals are not watched.
  int calls = 0;
  d.data.set_approval_waiter([&](AgentKind) {
    ++calls;
    return true;
  });
  const int again = d.count();
  d.act("install_agent", "codex");
  d.wait_past(again + 1);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvanel::store
