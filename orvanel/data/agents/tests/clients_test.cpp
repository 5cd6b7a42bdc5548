// Probing the agent clients, with a fake command-line tool standing in for
// claude and codex.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "orvanel/data/agents/clients.h"
#include "orvanel/data/agents/tests/env_scope.h"
#include "orvanel/data/agents/tests/fake_agent.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::agents {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct Fixture {
  testing::TempDir home;
  fs::path bin = home.path() / "bin";
  std::optional<std::string> exe;
  bool url_handler = true;
  std::optional<std::string> desktop_app = "/Applications/Claude.app";
  Fixture() {
    install_fake_agents(bin, {"claude", "codex"});
  }
  ClientWorkspace workspace() {
    ClientWorkspace w;
    w.has_url_handler = [this](std::string_view) { return url_handler; };
    w.app_path_for_bundle_id = [this](std::string_view id) -> std::optional<std::string> {
      return id == kDesktopBundleId ? desktop_app : std::nullopt;
    };
    w.find_executable = [this](AgentKind k, std::string_view) -> std::optional<std::string> {
      if (exe) return exe;
      return (bin / (k == AgentKind::ClaudeCode ? "claude" : "codex")).string();
    };
    return w;
  }
  AgentStatus probe(AgentKind k, std::string_view helper = "/Apps/Orvanel.app/Contents/Helpers/mcp/orvanel-mcp") {
    return probe_agent(k, helper, home.path().string(), workspace());
  }
};

TEST(Clients, TablesMatchTheEnums) {
  EXPECT_EQ(kAgentKindNames[static_cast<int>(AgentKind::VsCode)].key, "vsCode");
  EXPECT_EQ(kAgentStatusNames[static_cast<int>(AgentStatus::Updating)].label, "Updating plugin…");
}

TEST(Clients, ServerEntryStatus) {
  const std::string helper = "/Apps/Orvanel.app/Contents/Helpers/mcp/orvanel-mcp";
  struct Case {
    std::string text;
    AgentStatus want;
  } cases[] = {
      {R"({"command":")" + helper + R"("})", AgentStatus::Connected},
      {R"({"command":"\/Apps\/Orvanel.app\/Contents\/Helpers\/mcp\/orvanel-mcp"})", AgentStatus::Connected},
      {R"({"command":"/Other/Orvanel.app/Contents/MacOS/orvanel-mcp"})", AgentStatus::ConnectedElsewhere},
      // This bundle's other copy counts only when both paths are one file.
      {R"({"command":"/Apps/Orvanel.app/Contents/MacOS/orvanel-mcp"})", AgentStatus::ConnectedElsewhere},
      {R"({"servers":{}})", AgentStatus::NotConnected},
      {"", AgentStatus::NotConnected},
  };
  for (const Case& c : cases) EXPECT_EQ(server_entry_status(c.text, helper), c.want) << c.text;
}

TEST(Clients, ServerEntryStatusResolvesTheBundlesOtherCopy) {
  testing::TempDir tmp;
  fs::path contents = tmp.path() / "Orvanel.app/Contents";
  write(contents / "MacOS/orvanel-mcp", "x");
  fs::create_directories(contents / "Helpers/mcp");
  fs::create_symlink(contents / "MacOS/orvanel-mcp", contents / "Helpers/mcp/orvanel-mcp");
  const std::string helper = (contents / "Helpers/mcp/orvanel-mcp").string();
  const std::string text = "\"" + (contents / "MacOS/orvanel-mcp").string() + "\"";
  EXPECT_EQ(server_entry_status(text, helper), AgentStatus::Connected);
  fs::remove(contents / "Helpers/mcp/orvanel-mcp");
  write(contents / "Helpers/mcp/orvanel-mcp", "y");
  EXPECT_EQ(server_entry_status(text, helper), AgentStatus::ConnectedElsewhere);
}

TEST(Clients, CommandLineClients) {
  Fixture f;
  const std::string helper = "/Apps/Orvanel.app/Contents/Helpers/mcp/orvanel-mcp";
  {
    // No server entry: "mcp get" exits 1.
    EnvScope a("FAKE_MCP_GET", nullptr), b("FAKE_AGENT_MODE", nullptr), c("FAKE_PLUGIN_LIST", nullptr);
    EXPECT_EQ(f.probe(AgentKind::ClaudeCode), AgentStatus::NotConnected);
  }
  {
    EnvScope a("FAKE_MCP_GET", ("orvanel:\n  Command: " + helper + "\n").c_str());
    EXPECT_EQ(f.probe(AgentKind::ClaudeCode), AgentStatus::Connected);
    EXPECT_EQ(f.probe(AgentKind::Codex), AgentStatus::Connected);
  }
  {
    // A project-scoped plug-in is not this program's plug-in.
    EnvScope a("FAKE_PLUGIN_LIST", R"([{"id":"orvanel@tallowmarrick-orvanel","scope":"project"}])");
    EnvScope b("FAKE_MCP_GET", "Command: /elsewhere/orvanel-mcp");
    EXPECT_EQ(f.probe(AgentKind::ClaudeCode), AgentStatus::ConnectedElsewhere);
  }
  {
    EnvScope a("FAKE_PLUGIN_LIST", R"([{"id":"orvanel@tallowmarrick-orvanel","scope":"user"}])");
    EXPECT_EQ(f.probe(AgentKind::ClaudeCode), AgentStatus::Plugin);
  }
  {
    EnvScope a("FAKE_PLUGIN_LIST", R"({"installed":[{"pluginId":"orvanel@tallowmarrick-orvanel"}]})");
    EXPECT_EQ(f.probe(AgentKind::Codex), AgentStatus::Plugin);
    EXPECT_EQ(f.probe(AgentKind::ClaudeCode), AgentStatus::NotConnected);  // wrong shape for claude
  }
  {
    EnvScope a("FAKE_AGENT_MODE", "fail");
    EXPECT_EQ(f.probe(AgentKind::Codex), AgentStatus::NotConnected);
  }
  f.exe.reset();
  f.bin = f.home.path() / "nowhere";
  f.exe = std::nullopt;
  ClientWorkspace w = f.workspace();
  w.find_executable = [](AgentKind, std::string_view) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(probe_agent(AgentKind::Codex, helper, f.home.path().string(), w), AgentStatus::Missing);
}

TEST(Clients, EditorClients) {
  Fixture f;
  EXPECT_EQ(f.probe(AgentKind::Cursor), AgentStatus::NotConnected);  // no configuration file
  write(f.home.path() / ".cursor/mcp.json",
        R"({"mcpServers":{"orvanel":{"command":"/Apps/Orvanel.app/Contents/Helpers/mcp/orvanel-mcp"}}})");
  EXPECT_EQ(f.probe(AgentKind::Cursor), AgentStatus::Connected);
  write(f.home.path() / "Library/Application Support/Code/User/mcp.json",
        R"({"servers":{"orvanel":{"command":"\/Apps\/Orvanel.app\/Contents\/Helpers\/mcp\/orvanel-mcp"}}})");
  EXPECT_EQ(f.probe(AgentKind::VsCode), AgentStatus::Connected);
  write(f.home.path() / ".cursor/mcp.json", "\xff\xfe orvanel-mcp");
  EXPECT_EQ(f.probe(AgentKind::Cursor), AgentStatus::NotConnected);
  f.url_handler = false;
  EXPECT_EQ(f.probe(AgentKind::VsCode), AgentStatus::Missing);
}

TEST(Clients, DesktopClient) {
  Fixture f;
  const fs::path list = f.home.path() / "Library/Application Support/Claude/extensions-installations.json";
  struct Case {
    const char* text;
    AgentStatus want;
  } cases[] = {
      {R"({"extensions":{"local.app.orvanel":{}}})", AgentStatus::Connected},
      {R"({"extensions":{"orvanel":{}}})", AgentStatus::Connected},
      {R"({"extensions":{"orvanel-beta":{}}})", AgentStatus::NotConnected},
      {R"({"orvanel":{},"extensions":{}})", AgentStatus::NotConnected},
      {R"({"extensions":["orvanel"]})", AgentStatus::NotConnected},
      {"{not json", AgentStatus::NotConnected},
  };
  EXPECT_EQ(f.probe(AgentKind::ClaudeDesktop), AgentStatus::NotConnected);
  for (const Case& c : cases) {
    write(list, c.text);
    EXPECT_EQ(f.probe(AgentKind::ClaudeDesktop), c.want) << c.text;
  }
  f.desktop_app.reset();
  EXPECT_EQ(f.probe(AgentKind::ClaudeDesktop), AgentStatus::Missing);
}

TEST(Clients, AutomationModeProbesNothing) {
  EnvScope a("LORAM_AGENT", "1");
  ClientWorkspace w;  // any probe would find no hooks and answer "missing"
  for (AgentStatus s : probe_all_agents("/x/orvanel-mcp", w)) EXPECT_EQ(s, AgentStatus::NotConnected);
}

}  // namespace
}  // namespace orvanel::agents
