#pragma once
// Where this application and its orvanel-mcp program live, and the job
// that installs or removes the agent plug-in through the Claude Code or
// Codex command line.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/agents/clients.h"
#include "orvanel/data/agents/connection_test.h"

namespace orvanel::agents {

inline constexpr std::string_view kDefaultAppPath = "/Applications/TM Orvanel.app";

enum class AppPlacement : std::uint8_t { InPlace, Translocated, Elsewhere };

struct McpProgramLocation {
  std::string app_path;
  std::string program_path;
  AppPlacement placement = AppPlacement::InPlace;
};

// The application folder ("….app") holding the running program, if any.
std::optional<std::string> main_bundle_path();

// The application path (`bundle` when it ends in ".app", else the default),
// the program inside it ("Contents/Helpers/mcp/orvanel-mcp" when present,
// else "Contents/MacOS/orvanel-mcp"), and where the application sits.
McpProgramLocation locate_mcp_program(const std::optional<std::string>& bundle, bool automation);
McpProgramLocation locate_mcp_program();

// The desktop client's extension file: the first that exists of
// "Contents/Resources/mcpb/TM Orvanel.mcpb" and "Contents/Resources/TM
// Orvanel.mcpb" in the application, and "bundle-resources/TM Orvanel.mcpb"
// under `working_dir`.
std::optional<std::string> claude_desktop_extension(std::string_view app_path, std::string_view working_dir);

// Installs (or removes) the plug-in for Claude Code or Codex. `home` is
// HOME (none when unset); `installed_program` is where the installed
// application's program must be for the plug-in to start it.
std::expected<void, std::string> plugin_change_job(AgentKind kind, bool install, std::string_view app_path,
                                                   const std::optional<std::string>& home,
                                                   std::string_view installed_program = kPluginHelperPath);

}  // namespace orvanel::agents
