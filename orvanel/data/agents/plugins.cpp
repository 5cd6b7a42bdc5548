#include "orvanel/data/agents/plugins.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/utf.h"
#include "orvanel/data/agents/discovery.h"

namespace orvanel::agents {

namespace fs = std::filesystem;

std::optional<std::string> main_bundle_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
    if (p.extension() == ".app") return p.string();
  return std::nullopt;
}

McpProgramLocation locate_mcp_program(const std::optional<std::string>& bundle, bool automation) {
  const char* home_env = std::getenv("HOME");
  std::string home = home_env && base::is_valid_utf8(home_env) ? home_env : "/Users/user";
  McpProgramLocation out;
  out.app_path = bundle && bundle->ends_with(".app") ? *bundle : std::string(kDefaultAppPath);
  std::error_code ec;
  fs::path helpers = fs::path(out.app_path) / "Contents/Helpers/mcp/orvanel-mcp";
  out.program_path = fs::exists(helpers, ec) ? helpers.string()
                                             : (fs::path(out.app_path) / "Contents/MacOS/orvanel-mcp").string();
  while (home.size() > 1 && home.back() == '/')
    home.pop_back();
  if (automation)
    out.placement = AppPlacement::InPlace;
  else if (out.app_path.find("/AppTranslocation/") != std::string::npos)
    out.placement = AppPlacement::Translocated;
  else if (out.app_path.starts_with("/Applications/") || out.app_path.starts_with(home + "/Applications/"))
    out.placement = AppPlacement::InPlace;
  else
    out.placement = AppPlacement::Elsewhere;
  return out;
}

McpProgramLocation locate_mcp_program() {
  return locate_mcp_program(main_bundle_path(), std::getenv("LORAM_AGENT") != nullptr);
}

namespace {
bool regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
}  // namespace

std::optional<std::string> claude_desktop_extension(std::string_view app_path, std::string_view working_dir) {
  const fs::path app{std::string(app_path)};
  const fs::path candidates[] = {app / "Contents/Resources/mcpb/TM Orvanel.mcpb",
                                 app / "Contents/Resources/TM Orvanel.mcpb",
                                 fs::path(std::string(working_dir)) / "bundle-resources/TM Orvanel.mcpb"};
  for (const fs::path& p : candidates) {
    std::error_code ec;
    if (fs::exists(p, ec)) return p.string();
  }
  return std::nullopt;
}

std::expected<void, std::string> plugin_change_job(AgentKind kind, bool install, std::string_view app_path,
                                                   const std::optional<std::string>& home,
                                                   std::string_view installed_program) {
  std::string_view tool;
  if (kind == AgentKind::ClaudeCode)
    tool = "claude";
  else if (kind == AgentKind::Codex)
    tool = "codex";
  else
    return std::unexpected(std::string("Unsupported plugin host."));
  if (!home) return std::unexpected(std::string("Home folder unavailable."));
  std::optional<std::string> exe = find_agent_executable(tool, *home);
  if (!exe) return std::unexpected(std::string("Update or install the agent CLI first."));
  const std::string plugin(kPluginId);
  auto run = [&](const std::vector<std::string>& args) -> std::expected<void, std::string> {
    auto r = run_agent_command(*exe, *home, args);
    if (!r) return std::unexpected(r.error());
    return {};
  };
  if (!install) {
    if (kind == AgentKind::ClaudeCode) return run({"plugin", "uninstall", plugin, "--keep-data"});
    return run({"plugin", "remove", plugin});
  }
  const fs::path catalog = fs::path(std::string(app_path)) / "Contents/Resources/mcpb/agent-plugins";
  if (!regular_file_at(catalog / "plugins/orvanel/.mcp.json"))
    return std::unexpected(std::string("This build is missing the Orvanel plugin catalog."));
  if (!regular_file_at(fs::path(std::string(installed_program))))
    return std::unexpected(std::string("Move TM Orvanel to /Applications before installing the plugin."));
  if (!base::is_valid_utf8(catalog.native())) return std::unexpected(std::string("Invalid app path."));
  if (auto r = run({"plugin", "marketplace", "add", catalog.string()}); !r) return r;
  if (kind == AgentKind::ClaudeCode) return run({"plugin", "install", plugin});
  return run({"plugin", "add", plugin});
}

}  // namespace orvanel::agents
