// The application's location and the plug-in job, with fake command lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvanel/data/agents/plugins.h"
#include "orvanel/data/agents/tests/env_scope.h"
#include "orvanel/data/agents/tests/fake_agent.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::agents {
namespace {

namespace fs = std::filesystem;

TEST(ProgramLocation, PathAndPlacement) {
  testing::TempDir dir;
  EnvScope home("HOME", "/home/ann/");
  struct Case {
    std::optional<std::string> bundle;
    bool automation;
    std::string app;
    AppPlacement placement;
  };
  const Case cases[] = {
      {std::nullopt, false, "/Applications/TM Orvanel.app", AppPlacement::InPlace},
      {"/opt/orvanel/bin", false, "/Applications/TM Orvanel.app", AppPlacement::InPlace},
      {"/home/ann/Applications/TM Orvanel.app", false, "/home/ann/Applications/TM Orvanel.app", AppPlacement::InPlace},
      {"/Applications/x/AppTranslocation/y/TM Orvanel.app", false, "", AppPlacement::Translocated},
      {"/Applications/x/AppTranslocation/y/TM Orvanel.app", true, "", AppPlacement::InPlace},
      {"/home/ann/Downloads/TM Orvanel.app", false, "", AppPlacement::Elsewhere},
  };
  for (const Case& c : cases) {
    McpProgramLocation l = locate_mcp_program(c.bundle, c.automation);
    EXPECT_EQ(l.app_path, c.app.empty() ? *c.bundle : c.app);
    EXPECT_EQ(l.placement, c.placement) << l.app_path;
    EXPECT_EQ(l.program_path, l.app_path + "/Contents/MacOS/orvanel-mcp");
  }
  // The helpers copy wins when it exists.
  fs::path app = dir.path() / "TM Orvanel.app";
  fs::create_directories(app / "Contents/Helpers/mcp");
  std::ofstream(app / "Contents/Helpers/mcp/orvanel-mcp") << "";
  EXPECT_EQ(locate_mcp_program(app.string(), false).program_path,
            (app / "Contents/Helpers/mcp/orvanel-mcp").string());
}

struct PluginSetup {
  testing::TempDir dir;
  fs::path bin = dir.path() / "bin";
  fs::path app = dir.path() / "TM Orvanel.app";
  fs::path installed = dir.path() / "installed-orvanel-mcp";
  fs::path log = dir.path() / "log";
  EnvScope path{"PATH", nullptr};
  EnvScope agent_log{"FAKE_AGENT_LOG", nullptr};
  EnvScope mode{"FAKE_AGENT_MODE", nullptr};
  PluginSetup() {
    install_fake_agents(bin, {"claude", "codex"});
    fs::create_directories(app / "Contents/Resources/mcpb/agent-plugins/plugins/orvanel");
    std::ofstream(app / "Contents/Resources/mcpb/agent-plugins/plugins/orvanel/.mcp.json") << "{}";
    std::ofstream(installed) << "";
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("FAKE_AGENT_LOG", log.c_str(), 1);
  }
  std::expected<void, std::string> run(AgentKind kind, bool install) {
    return plugin_change_job(kind, install, app.string(), dir.path().string(), installed.string());
  }
  // The arguments of every run, one run per line.
  std::string runs() const {
    std::ifstream in(log);
    std::string line, out;
    while (std::getline(in, line)) {
      if (line.starts_with("cwd=") || line.starts_with("cwd_mode=")) continue;
      if (line.starts_with("stdin_bytes=")) {
        out += '\n';
        continue;
      }
      if (!out.empty() && out.back() != '\n') out += ' ';
      out += line;
    }
    return out;
  }
};

TEST(PluginJob, InstallAndRemoveRunTheToolsCommands) {
  PluginSetup p;
  const std::string catalog = (p.app / "Contents/Resources/mcpb/agent-plugins").string();
  ASSERT_TRUE(p.run(AgentKind::ClaudeCode, true));
  ASSERT_TRUE(p.run(AgentKind::Codex, true));
  ASSERT_TRUE(p.run(AgentKind::ClaudeCode, false));
  ASSERT_TRUE(p.run(AgentKind::Codex, false));
  EXPECT_EQ(p.runs(), "claude plugin marketplace add " + catalog +
                          "\nclaude plugin install orvanel@tallowmarrick-orvanel\n"
                          "codex plugin marketplace add " + catalog +
                          "\ncodex plugin add orvanel@tallowmarrick-orvanel\n"
                          "claude plugin uninstall orvanel@tallowmarrick-orvanel --keep-data\n"
                          "codex plugin remove orvanel@tallowmarrick-orvanel\n");
}

TEST(PluginJob, FailuresInOrder) {
  PluginSetup p;
  EXPECT_EQ(p.run(AgentKind::Cursor, true).error(), "Unsupported plugin host.");
  EXPECT_EQ(plugin_change_job(AgentKind::Codex, true, p.app.string(), std::nullopt, p.installed.string()).error(),
            "Home folder unavailable.");
  fs::remove(p.installed);
  EXPECT_EQ(p.run(AgentKind::Codex, true).error(), "Move TM Orvanel to /Applications before installing the plugin.");
  fs::remove(p.app / "Contents/Resources/mcpb/agent-plugins/plugins/orvanel/.mcp.json");
  EXPECT_EQ(p.run(AgentKind::Codex, true).error(), "This build is missing the Orvanel plugin catalog.");
  fs::remove(p.bin / "codex");
  EXPECT_EQ(p.run(AgentKind::Codex, false).error(), "Update or install the agent CLI first.");
  EXPECT_EQ(p.runs(), "");  // nothing was run
}

TEST(PluginJob, AFailedMarketplaceAddRunsNothingMore) {
  PluginSetup p;
  ::setenv("FAKE_AGENT_MODE", "fail", 1);
  EXPECT_EQ(p.run(AgentKind::ClaudeCode, true).error(), "claude: something went wrong");
  EXPECT_EQ(p.runs(), "claude plugin marketplace add " +
                          (p.app / "Contents/Resources/mcpb/agent-plugins").string() + "\n");
}

}  // namespace
}  // namespace orvanel::agents

namespace orvanel::agents {
namespace {

TEST(ProgramLocation, DesktopExtensionFirstThatExists) {
  testing::TempDir dir;
  const fs::path app = dir.path() / "TM Orvanel.app";
  const fs::path cwd = dir.path() / "work";
  EXPECT_EQ(claude_desktop_extension(app.string(), cwd.string()), std::nullopt);
  fs::create_directories(cwd / "bundle-resources");
  std::ofstream(cwd / "bundle-resources/TM Orvanel.mcpb") << "x";
  EXPECT_EQ(claude_desktop_extension(app.string(), cwd.string()), (cwd / "bundle-resources/TM Orvanel.mcpb").string());
  fs::create_directories(app / "Contents/Resources/mcpb");
  std::ofstream(app / "Contents/Resources/TM Orvanel.mcpb") << "x";
  EXPECT_EQ(claude_desktop_extension(app.string(), cwd.string()), (app / "Contents/Resources/TM Orvanel.mcpb").string());
  std::ofstream(app / "Contents/Resources/mcpb/TM Orvanel.mcpb") << "x";
  EXPECT_EQ(claude_desktop_extension(app.string(), cwd.string()),
            (app / "Contents/Resources/mcpb/TM Orvanel.mcpb").string());
}

}  // namespace
}  // namespace orvanel::agents
