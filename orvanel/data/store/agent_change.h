#pragma once
// Connecting this program's MCP server to an agent client, or disconnecting
// it. The action only records the request (the client shows "updating");
// the client's command line or configuration file is changed afterwards
// without the store lock, and the outcome is written back under it.

#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/store/store.h"

namespace orvanel::store {

// The kind named by its key ("claudeCode", ...; case-sensitive, trimmed).
std::optional<AgentKind> agent_kind_from_text(std::string_view text);

// The actions "install_agent" and "remove_agent".
ActionReply op_install_agent(OrvanelStore& s, std::string_view name);
ActionReply op_remove_agent(OrvanelStore& s, std::string_view name);

// Carries out one change and gives the client's status afterwards, or the
// failure text.
using AgentChanger = std::function<std::expected<AgentStatus, std::string>(const AgentChange& change)>;
// The change done on this machine: the client's own "mcp add/remove"
// commands, or its configuration file; the status is probed afterwards.
std::expected<AgentStatus, std::string> change_agent_on_machine(const AgentChange& change,
                                                               const std::string& helper_path);

// Writes a change's outcome: the new status, or "{label}: {failure}" as the
// agent error with the status as it was before.
void apply_agent_change(OrvanelStore& s, const AgentChange& change,
                        const std::expected<AgentStatus, std::string>& outcome);

// Writes a plug-in change's outcome: "plugin" after an install, "notConnected"
// after a removal, or "{label}: {failure}" as the agent error with the
// status as it was before.
void apply_plugin_change(OrvanelStore& s, const AgentChange& change, const std::expected<void, std::string>& outcome);

// Stores a probe of every client, except for a client whose change is
// under way.
void apply_agent_probe(OrvanelStore& s, const std::array<AgentStatus, kAgentKindCount>& statuses);

}  // namespace orvanel::store
