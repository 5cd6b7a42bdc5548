// Testing a local client's connection with a fake helper.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "orvanel/data/agents/connection_test.h"
#include "orvanel/data/agents/subprocess.h"
#include "orvanel/data/agents/tests/env_scope.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::agents {
namespace {

namespace fs = std::filesystem;

struct ClientSetup {
  testing::TempDir home;
  fs::path helper = home.path() / "app/orvanel-mcp";
  EnvScope home_env{"HOME", home.path().c_str()};
  EnvScope reply{"FAKE_HELPER_REPLY", nullptr};
  EnvScope mode{"FAKE_AGENT_MODE", nullptr};
  ClientWorkspace w;
  ClientSetup() {
    fs::create_directories(helper.parent_path());
    fs::copy_file(ORVANEL_FAKE_AGENT, helper);
    fs::copy_file(ORVANEL_FAKE_AGENT, home.path() / "app/codex");
    w.has_url_handler = [](std::string_view) { return true; };
    w.app_path_for_bundle_id = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    w.find_executable = [this](AgentKind, std::string_view) -> std::optional<std::string> {
      return (home.path() / "app/codex").string();
    };
  }
  void connect_cursor() {
    fs::create_directories(home.path() / ".cursor");
    std::ofstream(home.path() / ".cursor/mcp.json")
        << "{\"mcpServers\":{\"orvanel\":{\"command\":\"" << helper.string() << "\"}}}";
  }
};

TEST(ConnectionTest, LocalClient) {
  ClientSetup s;
  auto r = test_local_client(AgentKind::Cursor, s.helper.string(), s.w);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.status, AgentStatus::NotConnected);
  EXPECT_EQ(r.message, "Cursor: Not connected. Finish setup in the client, then test again.");

  s.connect_cursor();
  r = test_local_client(AgentKind::Cursor, s.helper.string(), s.w);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.status, AgentStatus::Connected);
  EXPECT_EQ(r.message, "Cursor is configured. Orvanel\u2019s helper responded.");

  {
    EnvScope other("FAKE_HELPER_REPLY", R"({"result":{"tools":[{"name":"list_meetings"}]}})");
    r = test_local_client(AgentKind::Cursor, s.helper.string(), s.w);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.status);
    EXPECT_EQ(r.message, "Orvanel\u2019s helper did not respond. Reinstall the app and reconnect.");
  }
  {
    EnvScope hang("FAKE_AGENT_MODE", "hang");
    r = test_local_client(AgentKind::Cursor, s.helper.string(), s.w);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.message, kTimeoutMessage);
  }
  {
    // A plug-in install is checked with the plug-in's helper.
    EnvScope list("FAKE_PLUGIN_LIST", R"({"installed":[{"pluginId":"orvanel@tallowmarrick-orvanel"}]})");
    r = test_local_client(AgentKind::Codex, "/nowhere/orvanel-mcp", s.w, s.helper.string());
    EXPECT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.status, AgentStatus::Plugin);
    EXPECT_EQ(r.message, "Codex is configured. Orvanel\u2019s helper responded.");
  }
  {
    EnvScope no_home("HOME", nullptr);
    r = test_local_client(AgentKind::Cursor, s.helper.string(), s.w);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.status);
    EXPECT_EQ(r.message, "Missing home directory.");
  }
}

TEST(ConnectionTest, WaitingForApproval) {
  ClientSetup s;
  int waits = 0;
  auto wait = [&] {
    if (++waits == 3) s.connect_cursor();
  };
  EXPECT_TRUE(wait_for_client_connection(AgentKind::Cursor, s.helper.string(), s.home.path().string(), s.w, wait));
  EXPECT_EQ(waits, 3);
  waits = 0;
  EXPECT_FALSE(wait_for_client_connection(AgentKind::VsCode, s.helper.string(), s.home.path().string(), s.w,
                                          [&] { ++waits; }));
  EXPECT_EQ(waits, 30);  // gives up after its rounds
}

}  // namespace
}  // namespace orvanel::agents

namespace orvanel::agents {
namespace {

TEST(ConnectionTest, RemoteConnect) {
  testing::TempDir dir;
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  EnvScope path("PATH", bin.c_str()), home("HOME", dir.path().c_str()), agent("LORAM_AGENT", nullptr);
  EnvScope mode("FAKE_AGENT_MODE", nullptr);
  platform::MemoryPasteboard board;
  platform::RecordingOpener opener;

  auto r = connect_remote_client("https://notes.example.com/mcp/", "other", &board, &opener);
  EXPECT_EQ(r.mode, "other");
  EXPECT_EQ(board.text(), "https://notes.example.com/mcp");
  EXPECT_TRUE(opener.opened().empty());

  // Claude without its tool: copied, manual, connector page opened.
  r = connect_remote_client("https://notes.example.com", "claude", &board, &opener);
  EXPECT_EQ(r.mode, "manual");
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{std::string(kConnectorSettingsUrl)}));

  fs::copy_file(ORVANEL_FAKE_AGENT, bin / "claude");
  board.set_text("untouched");
  r = connect_remote_client("https://notes.example.com", "claude", &board, &opener);
  EXPECT_EQ(r.mode, "registered");
  EXPECT_EQ(board.text(), "untouched");
  {
    EnvScope fail("FAKE_AGENT_MODE", "fail");
    r = connect_remote_client("https://notes.example.com", "claude", &board, &opener);
    EXPECT_EQ(r.mode, "manual");
    EXPECT_EQ(board.text(), "https://notes.example.com/mcp");
  }
  r = connect_remote_client("https://notes.example.com", "chatgpt", &board, nullptr);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.message, "NSWorkspace unavailable.");
}

TEST(ConnectionTest, RemoteVerify) {
  auto answer = [](std::uint16_t status, json::Value value) {
    return [=](std::string_view method, std::string_view url) -> std::expected<remote::JsonHttpResponse, std::string> {
      EXPECT_EQ(method, "GET");
      EXPECT_EQ(url, "https://n.example/.well-known/oauth-protected-resource");
      return remote::JsonHttpResponse{status, value};
    };
  };
  json::Object good{{"resource", json::Value("https://n.example/mcp")}};
  json::Object other{{"resource", json::Value("https://x.example/mcp")}};
  EXPECT_EQ(verify_remote_endpoint("https://n.example", answer(200, good)).message,
            "Orvanel is reachable through the cloud connection.");
  auto r = verify_remote_endpoint("https://n.example", answer(200, other));
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.message, "Could not verify the Orvanel endpoint (HTTP 200).");
  EXPECT_EQ(verify_remote_endpoint("https://n.example", answer(404, good)).message,
            "Could not verify the Orvanel endpoint (HTTP 404).");
  r = verify_remote_endpoint("https://n.example", [](std::string_view, std::string_view)
                                                      -> std::expected<remote::JsonHttpResponse, std::string> {
    return std::unexpected(std::string("connection refused"));
  });
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.message, "connection refused");
}

}  // namespace
}  // namespace orvanel::agents
