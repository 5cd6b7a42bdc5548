#pragma once
// Testing an agent client's connection from the settings ("agent_connection"):
// the action marks a run in progress; the test itself (probing the client,
// asking its helper) runs without the store lock and its result is stored
// under it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/agents/connection_test.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

// The action: a verb ("test", "connect", "disconnect", "close") and an agent.
ActionReply op_agent_connection(OrvanelStore& s, std::string_view verb, std::string_view agent);

// Runs one local client test.
using ConnectionTester = std::function<agents::ConnectionTestResult(AgentKind kind)>;

// Stores a finished test: the run ends, the client's status is set when the
// test found it, and the message goes to the error or the result text.
void apply_connection_result(OrvanelStore& s, AgentKind kind, const agents::ConnectionTestResult& result);

// Tests or connects the public endpoint (the pasteboard and the link opener
// are the store's).
using RemoteTester = std::function<agents::RemoteTestResult(const OrvanelStore::RemoteRun& run,
                                                            platform::Pasteboard* pasteboard,
                                                            platform::LinkOpener* opener)>;

// The public address of the remote endpoint from the settings ("" when none).
std::string public_origin(const records::AppSettingsState& settings);

// Stores a finished remote run: the run ends, a connection sets the
// connector mode, and the message goes to the error or the result text.
void apply_remote_result(OrvanelStore& s, bool connect, const agents::RemoteTestResult& result);

}  // namespace orvanel::store
