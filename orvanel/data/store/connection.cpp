#include "orvanel/data/store/connection.h"

#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/remote/tunnel_claim.h"
#include "orvanel/data/store/agent_change.h"

namespace orvanel::store {

ActionReply op_agent_connection(OrvanelStore& s, std::string_view verb, std::string_view agent) {
  if (s.agent_busy) return ActionReply::ok();
  s.agent_error.clear();
  s.agent_feedback.clear();
  if (verb == "close") {
    s.cloud_setup.clear();
    return ActionReply::ok();
  }
  if (s.automation) {
    if (verb == "test")
      s.agent_feedback = "Connection verified.";
    else if (verb == "connect")
      s.cloud_setup = agent == "claude" || agent == "manual" ? "manual" : "other";
    else if (verb == "disconnect")
      s.cloud_setup.clear();
    return ActionReply::ok();
  }
  std::optional<AgentKind> kind = agent_kind_from_text(agent);
  if (verb == "test" && kind) {
    s.agent_busy = true;
    s.connection_run = *kind;
    return ActionReply::ok();
  }
  if (verb == "disconnect") {
    s.agent_error = "Disconnecting remote clients isn't available in this build.";
    return ActionReply::ok();
  }
  const bool connect = verb == "connect" && (agent == "other" || agent == "claude" || agent == "manual");
  if ((verb == "test" && agent == "remote") || connect) {
    std::string origin = public_origin(s.settings);
    if (!s.settings.remote_mcp_enabled || !origin.starts_with("https://") || origin.size() <= 8) {
      s.agent_error = "Check the public HTTPS address in Advanced or use the built-in connection.";
      return ActionReply::ok();
    }
    s.agent_busy = true;
    if (connect) s.cloud_setup = "opening";
    s.remote_run = OrvanelStore::RemoteRun{std::move(origin), std::string(agent), connect};
    return ActionReply::ok();
  }
  s.agent_error = "Unknown agent.";
  return ActionReply::ok();
}

void apply_connection_result(OrvanelStore& s, AgentKind kind, const agents::ConnectionTestResult& result) {
  s.agent_busy = false;
  if (result.status) s.agent_statuses[static_cast<std::size_t>(kind)] = *result.status;
  if (result.failed)
    s.agent_error = result.message;
  else
    s.agent_feedback = result.message;
}

std::string public_origin(const records::AppSettingsState& settings) {
  if (settings.remote_mcp_use_custom_url) return remote::normalize_public_origin(settings.remote_mcp_public_url);
  std::string slug = remote::normalize_slug(settings.remote_mcp_tunnel_slug);
  if (slug.empty()) return {};
  return "https://" + slug + "." + std::string(remote::kRelayPublicDomain);
}

void apply_remote_result(OrvanelStore& s, bool connect, const agents::RemoteTestResult& result) {
  s.agent_busy = false;
  if (connect) s.cloud_setup = result.mode;
  if (result.failed)
    s.agent_error = result.message;
  else
    s.agent_feedback = result.message;
}

}  // namespace orvanel::store
