#include "orvanel/data/agents/connection_test.h"

#include <cstdlib>

#include <fmt/core.h>

#include "base/utf.h"
#include "orvanel/data/agents/desktop_links.h"
#include "orvanel/data/agents/discovery.h"
#include "orvanel/data/remote/tokens_codes.h"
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

RemoteTestResult connect_remote_client(std::string_view public_origin, std::string_view client,
                                       platform::Pasteboard* pasteboard, platform::LinkOpener* opener) {
  RemoteTestResult r;
  const std::string origin = remote::normalize_public_origin(public_origin);
  const std::string address = origin.empty() ? std::string() : origin + "/mcp";
  const char* home = std::getenv("HOME");
  if (client == "claude" && home) {
    const std::string h = base::sanitize_utf8(home);
    if (auto exe = find_agent_executable("claude", h)) {
      SubprocessRequest req;
      req.program = *exe;
      req.arguments = {"mcp", "add", "--web", "Orvanel", address};
      req.environment = agent_command_env(*exe, h);
      req.working_directory = h;
      req.time_limit = std::chrono::seconds(25);
      auto out = run_subprocess(req);
      if (out && out->status == 0) r.mode = "registered";
    }
  }
  if (r.mode.empty()) {
    copy_to_pasteboard(pasteboard, address);
    r.mode = client == "other" ? "other" : "manual";
    if (r.mode == "other") return r;
  }
  if (auto opened = open_url(opener, kConnectorSettingsUrl); !opened) {
    r.failed = true;
    r.message = opened.error();
  }
  return r;
}

RemoteTestResult verify_remote_endpoint(std::string_view public_origin, const JsonRequest& request) {
  RemoteTestResult r;
  auto reply = request("GET", std::string(public_origin) + "/.well-known/oauth-protected-resource");
  if (!reply) {
    r.failed = true;
    r.message = reply.error();
    return r;
  }
  const std::string want = std::string(public_origin) + "/mcp";
  const json::Value& v = reply->value;
  if (reply->status == 200 && v.is_object()) {
    auto it = v.as_object().find("resource");
    if (it != v.as_object().end() && it->second.is_string() && it->second.as_string() == want) {
      r.message = "Orvanel is reachable through the cloud connection.";
      return r;
    }
  }
  r.failed = true;
  r.message = fmt::format("Could not verify the Orvanel endpoint (HTTP {}).", reply->status);
  return r;
}

JsonRequest system_json_request() {
  return [](std::string_view method, std::string_view url) { return remote::http_json_request(method, url, nullptr); };
}

}  // namespace orvanel::agents
