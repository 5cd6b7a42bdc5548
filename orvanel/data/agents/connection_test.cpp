#include "orvanel/data/agents/connection_test.h"

#include <cstdlib>

#include <fmt/core.h>

#include "base/utf.h"
#include "orvanel/data/agents/subprocess.h"
#include "orvanel/data/json/json.h"

namespace orvanel::agents {

namespace {

namespace json = orvanel::json;

const json::Node* member(const json::Node& object, std::string_view key) {
  if (object.kind != json::Node::Kind::Object) return nullptr;
  const json::Node* found = nullptr;
  for (const json::Member& m : object.members)
    if (m.key == key) found = &m.value;
  return found;
}

}  // namespace

bool helper_lists_search_notes(std::string_view output) {
  auto doc = json::parse_node(output);
  if (!doc) return false;
  const json::Node* result = member(*doc, "result");
  const json::Node* tools = result ? member(*result, "tools") : nullptr;
  if (!tools || tools->kind != json::Node::Kind::Array) return false;
  for (const json::Node& tool : tools->items) {
    const json::Node* name = member(tool, "name");
    if (name && name->kind == json::Node::Kind::String && name->string == "search_notes") return true;
  }
  return false;
}

ConnectionTestResult test_local_client(AgentKind kind, std::string_view helper_path,
                                       const ClientWorkspace& workspace, std::string_view plugin_helper) {
  ConnectionTestResult r;
  const char* home = std::getenv("HOME");
  if (!home) {
    r.failed = true;
    r.message = "Missing home directory.";
    return r;
  }
  const std::string_view display = kAgentKindNames[static_cast<std::size_t>(kind)].label;
  const AgentStatus status = probe_agent(kind, helper_path, base::sanitize_utf8(home), workspace);
  if (status != AgentStatus::Connected && status != AgentStatus::Plugin) {
    r.status = status;
    r.message = fmt::format("{}: {}. Finish setup in the client, then test again.", display,
                            kAgentStatusNames[static_cast<std::size_t>(status)].label);
    return r;
  }
  SubprocessRequest req;
  req.program = std::string(status == AgentStatus::Connected ? helper_path : plugin_helper);
  req.input = std::string(kToolsListRequest);
  req.time_limit = std::chrono::seconds(5);
  auto out = run_subprocess(req);
  r.failed = true;
  if (!out) {
    r.message = out.error();
  } else if (out->status != 0 || !helper_lists_search_notes(out->stdout_bytes)) {
    r.message = "Orvanel\u2019s helper did not respond. Reinstall the app and reconnect.";
  } else {
    r.failed = false;
    r.status = status;
    r.message = fmt::format("{} is configured. Orvanel\u2019s helper responded.", display);
  }
  return r;
}

bool wait_for_client_connection(AgentKind kind, std::string_view helper_path, const std::string& home,
                                const ClientWorkspace& workspace, const std::function<void()>& wait, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (wait) wait();
    if (probe_agent(kind, helper_path, home, workspace) == AgentStatus::Connected) return true;
  }
  return false;
}

}  // namespace orvanel::agents
