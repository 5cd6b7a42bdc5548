#include "orvanel/data/store/agent_change.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "base/white_space.h"
#include "orvanel/data/agents/client_config.h"
#include "orvanel/data/agents/discovery.h"
#include "orvanel/data/agents/plugins.h"
#include "platform/desktop/desktop.h"

namespace orvanel::store {

std::optional<AgentKind> agent_kind_from_text(std::string_view text) {
  std::string_view key = base::trim_white_space(text);
  for (std::size_t i = 0; i < kAgentKindCount; ++i)
    if (agents::kAgentKindNames[i].key == key) return static_cast<AgentKind>(i);
  return std::nullopt;
}

namespace {

ActionReply change_agent(OrvanelStore& s, std::string_view name, bool install) {
  std::optional<AgentKind> kind = agent_kind_from_text(name);
  if (!kind) return ActionReply::fail(fmt::format("Unknown agent '{}'.", name));
  s.agent_error.clear();
  s.agent_feedback.clear();
  std::optional<AgentStatus>& status = s.agent_statuses[static_cast<std::size_t>(*kind)];
  if (s.automation) {
    status = install ? AgentStatus::Connected : AgentStatus::NotConnected;
    return ActionReply::ok();
  }
  // One change per client at a time.
  if (status == AgentStatus::Updating) return ActionReply::ok();
  s.agent_changes.push_back(AgentChange{*kind, install, status});
  status = AgentStatus::Updating;
  return ActionReply::ok();
}

}  // namespace

ActionReply op_install_agent(OrvanelStore& s, std::string_view name) { return change_agent(s, name, true); }
ActionReply op_remove_agent(OrvanelStore& s, std::string_view name) { return change_agent(s, name, false); }

std::expected<AgentStatus, std::string> change_agent_on_machine(const AgentChange& change,
                                                               const std::string& helper_path) {
  const char* home_env = std::getenv("HOME");
  if (!home_env || !*home_env) return std::unexpected(std::string("Home folder unavailable."));
  const std::string home = home_env;
  auto run_cli = [&](const std::optional<std::string>& exe, std::string_view missing,
                     const std::vector<std::string>& remove,
                     std::vector<std::string> add) -> std::expected<void, std::string> {
    if (!exe) return std::unexpected(std::string(missing));
    if (!change.install) {
      auto r = agents::run_agent_command(*exe, home, remove);
      if (!r) return std::unexpected(r.error());
      return {};
    }
    // A present entry is replaced: removed first (whatever that answers).
    if (change.before == AgentStatus::Connected || change.before == AgentStatus::ConnectedElsewhere)
      (void)agents::run_agent_command(*exe, home, remove);
    add.push_back(helper_path);
    auto r = agents::run_agent_command(*exe, home, add);
    if (!r) return std::unexpected(r.error());
    return {};
  };
  std::expected<void, std::string> done;
  switch (change.kind) {
    case AgentKind::ClaudeCode:
      done = run_cli(agents::find_claude_cli(),
                     change.install ? "Claude Code CLI not found. Install it, or turn off Claude features in Settings."
                                    : "Claude Code CLI not found.",
                     {"mcp", "remove", "--scope", "user", "orvanel"},
                     {"mcp", "add", "--scope", "user", "orvanel", "--"});
      break;
    case AgentKind::Codex:
      done = run_cli(agents::find_agent_executable("codex", home), "Codex CLI not found.",
                     {"mcp", "remove", "orvanel"}, {"mcp", "add", "orvanel", "--"});
      break;
    case AgentKind::Cursor:
    case AgentKind::VsCode:
      done = agents::change_client_config(change.kind, home, helper_path, change.install);
      break;
    case AgentKind::ClaudeDesktop:
      // The client installs the extension file it is handed (the user
      // approves it there); removal is done in the client itself.
      if (change.install) {
        std::error_code ec;
        const std::string cwd = std::filesystem::current_path(ec).string();
        std::optional<std::string> extension =
            agents::claude_desktop_extension(agents::locate_mcp_program().app_path, cwd);
        if (!extension)
          done = std::unexpected(std::string("This copy of Orvanel is missing its Claude Desktop extension."));
        else if (!platform::XdgOpener().open(*extension))
          done = std::unexpected(std::string("Could not open the Claude Desktop extension."));
      }
      break;
  }
  if (!done) return std::unexpected(done.error());
  return agents::probe_agent(change.kind, helper_path, home, agents::system_workspace());
}

void apply_agent_change(OrvanelStore& s, const AgentChange& change,
                        const std::expected<AgentStatus, std::string>& outcome) {
  std::optional<AgentStatus>& status = s.agent_statuses[static_cast<std::size_t>(change.kind)];
  if (outcome) {
    status = *outcome;
    return;
  }
  status = change.before;
  s.agent_error = fmt::format("{}: {}", agents::kAgentKindNames[static_cast<std::size_t>(change.kind)].label,
                              outcome.error());
}

void apply_plugin_change(OrvanelStore& s, const AgentChange& change, const std::expected<void, std::string>& outcome) {
  std::optional<AgentStatus>& status = s.agent_statuses[static_cast<std::size_t>(change.kind)];
  if (outcome) {
    status = change.install ? AgentStatus::Plugin : AgentStatus::NotConnected;
    return;
  }
  status = change.before;
  s.agent_error = fmt::format("{}: {}", agents::kAgentKindNames[static_cast<std::size_t>(change.kind)].label,
                              outcome.error());
}

void apply_agent_probe(OrvanelStore& s, const std::array<AgentStatus, kAgentKindCount>& statuses) {
  for (std::size_t k = 0; k < kAgentKindCount; ++k)
    if (s.agent_statuses[k] != AgentStatus::Updating) s.agent_statuses[k] = statuses[k];
}

}  // namespace orvanel::store
