// Connecting and disconnecting agent clients from the settings: the action
// marks the client "updating", the change runs without the store lock, and
// its outcome (new status, or the failure with the old status) is stored.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "orvanel/data/remote/tunnel_claim.h"
#include "orvanel/data/store/agent_change.h"
#include "orvanel/data/store/connection.h"
#include "orvanel/data/store/data_object.h"
#include "orvanel/data/store/tests/load_fixture.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;

std::string remote_slug(std::string_view text) { return remote::normalize_slug(text); }

std::optional<AgentStatus> status_of(const OrvanelStore& s, AgentKind k) {
  return s.agent_statuses[static_cast<std::size_t>(k)];
}

TEST(AgentChangeAction, NamesAndAutomation) {
  OrvanelStore s = OrvanelStore::make(true);
  s.agent_error = "old";
  EXPECT_EQ(op_install_agent(s, "ClaudeCode").error, "Unknown agent 'ClaudeCode'.");
  EXPECT_EQ(s.agent_error, "old");
  EXPECT_EQ(op_install_agent(s, " codex "), ActionReply::ok());
  EXPECT_EQ(s.agent_error, "");
  EXPECT_EQ(status_of(s, AgentKind::Codex), AgentStatus::Connected);
  EXPECT_EQ(op_remove_agent(s, "codex"), ActionReply::ok());
  EXPECT_EQ(status_of(s, AgentKind::Codex), AgentStatus::NotConnected);
  EXPECT_TRUE(s.agent_changes.empty());

  OrvanelStore t = OrvanelStore::make(false);
  t.agent_statuses[2] = AgentStatus::NotConnected;
  EXPECT_EQ(op_install_agent(t, "cursor"), ActionReply::ok());
  EXPECT_EQ(op_install_agent(t, "cursor"), ActionReply::ok());  // already changing: not queued again
  EXPECT_EQ(status_of(t, AgentKind::Cursor), AgentStatus::Updating);
  EXPECT_EQ(t.agent_changes, (std::vector<AgentChange>{{AgentKind::Cursor, true, AgentStatus::NotConnected}}));

  apply_agent_change(t, t.agent_changes[0], std::unexpected(std::string("boom")));
  EXPECT_EQ(status_of(t, AgentKind::Cursor), AgentStatus::NotConnected);
  EXPECT_EQ(t.agent_error, "Cursor: boom");
  apply_agent_change(t, t.agent_changes[0], AgentStatus::Connected);
  EXPECT_EQ(status_of(t, AgentKind::Cursor), AgentStatus::Connected);
}

TEST(AgentChangeAction, ChangeRunsWithoutTheStoreLock) {
  testing::TempDir tmp;
  ::unsetenv("LORAM_AGENT");
  OrvanelData data;
  ASSERT_EQ(testing_support::load_from(data, tmp.path()), CallReply::Kind::Deferred);

  std::mutex lock;
  std::condition_variable cv;
  int started = 0, notified = 0;
  std::promise<std::expected<AgentStatus, std::string>> answer;
  std::shared_future<std::expected<AgentStatus, std::string>> answered = answer.get_future().share();
  data.add_change_listener([&] {
    std::lock_guard guard(lock);
    ++notified;
    cv.notify_all();
  });
  data.set_agent_changer([&](const AgentChange& change) {
    EXPECT_EQ(change.kind, AgentKind::VsCode);
    {
      std::lock_guard guard(lock);
      ++started;
      cv.notify_all();
    }
    return answered.get();
  });
  CallReply r = data.call("dispatchAction", {std::string("install_agent"), std::string("vsCode")});
  EXPECT_EQ(std::get<ActionReply>(r.value), ActionReply::ok());
  {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return started == 1; });
  }
  std::optional<AgentStatus> during;
  ASSERT_TRUE(data.with_store([&](OrvanelStore& s) { during = status_of(s, AgentKind::VsCode); }));
  EXPECT_EQ(during, AgentStatus::Updating);
  int before;
  {
    std::lock_guard guard(lock);
    before = notified;
  }
  answer.set_value(std::unexpected(std::string("Home folder unavailable.")));
  {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return notified > before; });
  }
  std::string error;
  std::optional<AgentStatus> after;
  ASSERT_TRUE(data.with_store([&](OrvanelStore& s) {
    error = s.agent_error;
    after = status_of(s, AgentKind::VsCode);
  }));
  EXPECT_EQ(error, "VS Code: Home folder unavailable.");
  EXPECT_EQ(after, std::nullopt);  // as it was before the change
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(AgentChangeOnMachine, EditsTheClientFileAndRefusesWhatItCannotRead) {
  testing::TempDir tmp;
  const char* old_home = std::getenv("HOME");
  std::string saved = old_home ? old_home : "";
  ::setenv("HOME", tmp.path().c_str(), 1);
  const fs::path file = tmp.path() / ".cursor" / "mcp.json";
  fs::create_directories(file.parent_path());
  {
    std::ofstream(file, std::ios::binary) << "{\n  \"theme\": 1,\n  \"mcpServers\": {\"x\": {}}\n}\n";
  }
  auto installed = change_agent_on_machine({AgentKind::Cursor, true, AgentStatus::NotConnected}, "/opt/o/orvanel-mcp");
  EXPECT_TRUE(installed.has_value()) << installed.error();
  std::string text = read(file);
  EXPECT_NE(text.find("/opt/o/orvanel-mcp"), std::string::npos);
  EXPECT_NE(text.find("\"theme\": 1"), std::string::npos);
  EXPECT_NE(text.find("\"x\": {}"), std::string::npos);

  auto removed = change_agent_on_machine({AgentKind::Cursor, false, AgentStatus::Connected}, "/opt/o/orvanel-mcp");
  EXPECT_TRUE(removed.has_value());
  EXPECT_EQ(read(file).find("orvanel-mcp"), std::string::npos);

  { std::ofstream(file, std::ios::binary) << "{ not json"; }
  auto refused = change_agent_on_machine({AgentKind::Cursor, true, std::nullopt}, "/opt/o/orvanel-mcp");
  EXPECT_FALSE(refused.has_value());
  EXPECT_EQ(read(file), "{ not json");

  auto desktop = change_agent_on_machine({AgentKind::ClaudeDesktop, true, std::nullopt}, "/opt/o/orvanel-mcp");
  EXPECT_EQ(desktop, std::unexpected(std::string("This copy of Orvanel is missing its Claude Desktop extension.")));

  ::unsetenv("HOME");
  EXPECT_EQ(change_agent_on_machine({AgentKind::Cursor, true, std::nullopt}, "/x"),
            std::unexpected(std::string("Home folder unavailable.")));
  if (old_home) ::setenv("HOME", saved.c_str(), 1);
}

TEST(ConnectionAction, VerbsAndAgents) {
  struct Case {
    bool automation;
    const char* verb;
    const char* agent;
    std::string feedback, error, setup;
    bool busy;
  };
  const Case cases[] = {
      {true, "test", "cursor", "Connection verified.", "", "x", false},
      {true, "connect", "claude", "", "", "manual", false},
      {true, "connect", "other", "", "", "other", false},
      {true, "disconnect", "claude", "", "", "", false},
      {true, "close", "", "", "", "", false},
      {false, "test", "vsCode", "", "", "x", true},
      {false, "test", "VSCode", "", "Unknown agent.", "x", false},
      {false, "connect", "cursor", "", "Unknown agent.", "x", false},
      {false, "test", "remote", "", "Check the public HTTPS address in Advanced or use the built-in connection.", "x",
       false},
      {false, "connect", "claude", "", "Check the public HTTPS address in Advanced or use the built-in connection.",
       "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.agent);
    OrvanelStore s = OrvanelStore::make(c.automation);
    s.agent_feedback = "old";
    s.agent_error = "old";
    s.cloud_setup = "x";
    EXPECT_EQ(op_agent_connection(s, c.verb, c.agent), ActionReply::ok());
    EXPECT_EQ(s.agent_feedback, c.feedback);
    EXPECT_EQ(s.agent_error, c.error);
    EXPECT_EQ(s.cloud_setup, c.setup);
    EXPECT_EQ(s.agent_busy, c.busy);
    EXPECT_EQ(s.connection_run.has_value(), c.busy);
  }
  // With remote access on, the public endpoint is tested or connected.
  OrvanelStore r = OrvanelStore::make(false);
  r.settings.remote_mcp_enabled = true;
  r.settings.remote_mcp_use_custom_url = true;
  r.settings.remote_mcp_public_url = " https://notes.example.com/mcp/ ";
  EXPECT_EQ(op_agent_connection(r, "connect", "manual"), ActionReply::ok());
  EXPECT_TRUE(r.agent_busy);
  EXPECT_EQ(r.cloud_setup, "opening");
  EXPECT_EQ(r.remote_run, (OrvanelStore::RemoteRun{"https://notes.example.com", "manual", true}));
  apply_remote_result(r, true, {"manual", "", false});
  EXPECT_FALSE(r.agent_busy);
  EXPECT_EQ(r.cloud_setup, "manual");
  r.remote_run.reset();
  r.settings.remote_mcp_use_custom_url = false;
  r.settings.remote_mcp_tunnel_slug = "Team-Notes";
  EXPECT_EQ(op_agent_connection(r, "test", "remote"), ActionReply::ok());
  ASSERT_TRUE(r.remote_run);
  EXPECT_EQ(r.remote_run->public_origin, "https://" + remote_slug("Team-Notes") + ".relay.orvanel.invalid");
  EXPECT_FALSE(r.remote_run->connect);
  apply_remote_result(r, false, {"", "Could not verify the Orvanel endpoint (HTTP 404).", true});
  EXPECT_EQ(r.agent_error, "Could not verify the Orvanel endpoint (HTTP 404).");
  EXPECT_EQ(r.cloud_setup, "manual");  // a verification leaves the connector mode
  r.settings.remote_mcp_tunnel_slug = "";
  r.remote_run.reset();
  r.agent_busy = false;
  EXPECT_EQ(op_agent_connection(r, "test", "remote"), ActionReply::ok());
  EXPECT_FALSE(r.remote_run);
  EXPECT_EQ(r.agent_error, "Check the public HTTPS address in Advanced or use the built-in connection.");
  // A run in progress: nothing changes.
  OrvanelStore s = OrvanelStore::make(false);
  s.agent_busy = true;
  s.agent_error = "kept";
  EXPECT_EQ(op_agent_connection(s, "test", "codex"), ActionReply::ok());
  EXPECT_EQ(s.agent_error, "kept");
  EXPECT_FALSE(s.connection_run);
}

TEST(ConnectionAction, ResultIsStoredAfterTheTest) {
  testing::TempDir tmp;
  ::unsetenv("LORAM_AGENT");
  OrvanelData data;
  testing_support::load_from(data, tmp.path());

  std::mutex lock;
  std::condition_variable cv;
  int notified = 0;
  std::promise<agents::ConnectionTestResult> answer;
  std::shared_future<agents::ConnectionTestResult> answered = answer.get_future().share();
  std::promise<void> asked;
  data.add_change_listener([&] {
    std::lock_guard guard(lock);
    ++notified;
    cv.notify_all();
  });
  data.set_connection_tester([&](AgentKind kind) {
    EXPECT_EQ(kind, AgentKind::Codex);
    asked.set_value();
    return answered.get();
  });
  data.call("dispatchAction", {std::string("agent_connection"), std::string("test"), std::string("codex")});
  asked.get_future().wait();
  bool busy = false;
  ASSERT_TRUE(data.with_store([&](OrvanelStore& s) { busy = s.agent_busy; }));
  EXPECT_TRUE(busy);
  int before;
  {
    std::lock_guard guard(lock);
    before = notified;
  }
  answer.set_value({AgentStatus::NotConnected, "Codex: Not connected. Finish setup in the client, then test again.", false});
  {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return notified > before; });
  }
  ASSERT_TRUE(data.with_store([&](OrvanelStore& s) {
    EXPECT_FALSE(s.agent_busy);
    EXPECT_EQ(s.agent_feedback, "Codex: Not connected. Finish setup in the client, then test again.");
    EXPECT_EQ(s.agent_error, "");
    EXPECT_EQ(status_of(s, AgentKind::Codex), AgentStatus::NotConnected);
  }));

  // The public endpoint: the tester gets the store's pasteboard; the mode is stored.
  data.set_remote_tester([&](const OrvanelStore::RemoteRun& run, platform::Pasteboard* pasteboard,
                             platform::LinkOpener*) {
    EXPECT_EQ(run.public_origin, "https://notes.example.com");
    EXPECT_TRUE(run.connect);
    EXPECT_NE(pasteboard, nullptr);
    return agents::RemoteTestResult{"other", "", false};
  });
  ASSERT_TRUE(data.with_store([](OrvanelStore& s) {
    s.settings.remote_mcp_enabled = true;
    s.settings.remote_mcp_use_custom_url = true;
    s.settings.remote_mcp_public_url = "https://notes.example.com";
  }));
  {
    std::lock_guard guard(lock);
    before = notified;
  }
  data.call("dispatchAction", {std::string("agent_connection"), std::string("connect"), std::string("other")});
  {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return notified > before + 1; });  // the action's and the run's
  }
  ASSERT_TRUE(data.with_store([&](OrvanelStore& s) {
    EXPECT_FALSE(s.agent_busy);
    EXPECT_EQ(s.cloud_setup, "other");
  }));

  OrvanelStore t = OrvanelStore::make(false);
  t.agent_busy = true;
  apply_connection_result(t, AgentKind::Cursor, {std::nullopt, "Orvanel’s helper did not respond. Reinstall the app and reconnect.", true});
  EXPECT_FALSE(t.agent_busy);
  EXPECT_EQ(t.agent_error, "Orvanel’s helper did not respond. Reinstall the app and reconnect.");
  EXPECT_EQ(status_of(t, AgentKind::Cursor), std::nullopt);
}

}  // namespace
}  // namespace orvanel::store
