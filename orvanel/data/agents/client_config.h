#pragma once
// Adding and removing this program's MCP server entry in the configuration
// file of an editor client (Cursor: member "mcpServers", VS Code: member
// "servers"). The file is edited as text: only the "orvanel" entry changes,
// every other byte (members, order, spacing) stays as the client or the user
// wrote it. A file that is not JSON (or not an object) is refused and left
// alone, and the new file replaces the old one atomically.

#include <expected>
#include <string>
#include <string_view>

#include "orvanel/data/agents/clients.h"

namespace orvanel::agents {

// The member that holds the client's servers ("" for clients not configured
// through a file of their own).
std::string_view client_servers_member(AgentKind kind);
// The entry's value for the client, naming the helper.
std::string mcp_entry_json(AgentKind kind, std::string_view helper_path);

// The text with member `container` of the top-level object holding
// "orvanel": `entry_json` (added or replaced), or why the text was refused.
std::expected<std::string, std::string> with_mcp_entry(std::string_view text, std::string_view container,
                                                       std::string_view entry_json);
// The text without any "orvanel" member in `container` (unchanged when there
// is none), or why the text was refused.
std::expected<std::string, std::string> without_mcp_entry(std::string_view text, std::string_view container);

// Installs or removes the entry in the client's file under `home`. A missing
// file is created on install and left missing on removal.
std::expected<void, std::string> change_client_config(AgentKind kind, const std::string& home,
                                                      std::string_view helper_path, bool install);

}  // namespace orvanel::agents
