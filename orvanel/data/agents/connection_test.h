#pragma once
// Testing whether a local agent client can reach the notes: the client's
// configuration is probed, and when it names a helper, the helper is asked
// for its tool list. Also the short wait for an editor client to show the
// connection after the user approved it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/agents/clients.h"
#include "orvanel/data/remote/relay_transport.h"
#include "platform/desktop/desktop.h"

namespace orvanel::agents {

// One MCP request line for the helper's tool list (59 bytes).
inline constexpr std::string_view kToolsListRequest =
    "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\",\"params\":{}}\n";
// Where the plug-in's helper lives.
inline constexpr std::string_view kPluginHelperPath = "/Applications/TM Orvanel.app/Contents/Helpers/mcp/orvanel-mcp";

struct ConnectionTestResult {
  std::optional<AgentStatus> status;  // the status to store, when determined
  std::string message;                // the result, or the error when `failed`
  bool failed = false;
};

// Whether a helper's answer lists the "search_notes" tool.
bool helper_lists_search_notes(std::string_view output);

// Tests one client; `plugin_helper` is where the plug-in's helper is.
ConnectionTestResult test_local_client(AgentKind kind, std::string_view helper_path,
                                       const ClientWorkspace& workspace,
                                       std::string_view plugin_helper = kPluginHelperPath);

// Probes the client up to `rounds` times, calling `wait` before each probe;
// true as soon as it is "connected".
bool wait_for_client_connection(AgentKind kind, std::string_view helper_path, const std::string& home,
                                const ClientWorkspace& workspace, const std::function<void()>& wait, int rounds = 30);

// The Claude web application's page for adding connectors.
inline constexpr std::string_view kConnectorSettingsUrl = "https://claude.ai/settings/connectors";

struct RemoteTestResult {
  std::string mode;  // connect: "registered", "manual" or "other"
  std::string message;
  bool failed = false;
};

// Connects a client to the public endpoint: the Claude tool registers it
// itself; otherwise the address is copied for the user to paste ("other"
// stops there; others open the connector page).
RemoteTestResult connect_remote_client(std::string_view public_origin, std::string_view client,
                                       platform::Pasteboard* pasteboard, platform::LinkOpener* opener);

using JsonRequest =
    std::function<std::expected<remote::JsonHttpResponse, std::string>(std::string_view method, std::string_view url)>;
// Checks that the public endpoint describes itself as this program's.
RemoteTestResult verify_remote_endpoint(std::string_view public_origin, const JsonRequest& request);
JsonRequest system_json_request();

}  // namespace orvanel::agents
