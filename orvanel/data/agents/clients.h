#pragma once
// The MCP clients this program can be connected to, and how one client's
// current state is found out: the command-line clients are asked with their
// own commands, the editors' configuration files and the desktop client's
// extension list are read. Probing changes nothing in any client; changing a
// client's configuration is in client_config.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanel::agents {

enum class AgentKind : std::uint8_t { ClaudeCode, Codex, Cursor, VsCode, ClaudeDesktop };
inline constexpr std::size_t kAgentKindCount = 5;
enum class AgentStatus : std::uint8_t { Missing, NotConnected, Connected, ConnectedElsewhere, Plugin, Updating };
inline constexpr std::size_t kAgentStatusCount = 6;

struct KeyLabel {
  std::string_view key;
  std::string_view label;
};
// Indexed by the enum values.
inline constexpr std::array<KeyLabel, kAgentKindCount> kAgentKindNames{{{"claudeCode", "Claude Code"},
                                                                        {"codex", "Codex"},
                                                                        {"cursor", "Cursor"},
                                                                        {"vsCode", "VS Code"},
                                                                        {"claudeDesktop", "Claude Desktop"}}};
inline constexpr std::array<KeyLabel, kAgentStatusCount> kAgentStatusNames{
    {{"missing", "Not installed on this Mac"},
     {"notConnected", "Not connected"},
     {"connected", "Connected"},
     {"connectedElsewhere", "Connected to another copy of Orvanel"},
     {"plugin", "Plugin installed"},
     {"updating", "Updating plugin…"}}};

inline constexpr std::string_view kMcpServerName = "orvanel";
inline constexpr std::string_view kPluginId = "orvanel@tallowmarrick-orvanel";
inline constexpr std::string_view kPluginMarketplace = "tallowmarrick-orvanel";
inline constexpr std::string_view kDesktopBundleId = "com.anthropic.claudefordesktop";

// The configuration file a client keeps its MCP servers in, under the home
// directory ("" for the command-line clients).
std::string_view client_config_relative_path(AgentKind kind);

// What the probes ask of the desktop: whether an application opens a URL,
// and where the application with a bundle identifier lives.
struct ClientWorkspace {
  std::function<bool(std::string_view url)> has_url_handler;
  std::function<std::optional<std::string>(std::string_view bundle_id)> app_path_for_bundle_id;
  // Finds a client's executable; defaults to the agent tool look-up.
  std::function<std::optional<std::string>(AgentKind kind, std::string_view home)> find_executable;
};
// The desktop's own answers: URL handlers from the desktop's MIME defaults
// ("xdg-mime query default x-scheme-handler/<scheme>"), no bundle look-up.
ClientWorkspace system_workspace();

// "notConnected", "connected" or "connectedElsewhere" for a configuration text.
AgentStatus server_entry_status(std::string_view config_text, std::string_view helper_path);
// Whether the client's plug-in list holds this program's plug-in.
bool plugin_listed(AgentKind kind, const std::string& executable, const std::string& home);
// The client's status; never "updating". Failures end in "missing" or
// "notConnected".
AgentStatus probe_agent(AgentKind kind, std::string_view helper_path, const std::string& home,
                        const ClientWorkspace& workspace);
// All five, probed in parallel, with HOME as home; under LORAM_AGENT every
// kind is "notConnected" without probing.
std::array<AgentStatus, kAgentKindCount> probe_all_agents(std::string_view helper_path,
                                                          const ClientWorkspace& workspace);

}  // namespace orvanel::agents
