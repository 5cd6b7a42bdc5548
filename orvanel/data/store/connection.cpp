#include "orvanel/data/store/connection.h"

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
  if ((verb == "test" && agent == "remote") || verb == "disconnect" ||
      (verb == "connect" && (agent == "other" || agent == "claude" || agent == "manual"))) {
    s.agent_error = "Remote connections can't be tested in this build.";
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

}  // namespace orvanel::store
