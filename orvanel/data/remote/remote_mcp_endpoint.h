#pragma once
// The Streamable HTTP face of the MCP server: JSON-RPC messages posted to
// the endpoint, and the optional event stream that carries only keep-alives.

#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {

// A new random version-4 UUID in lower case with hyphens.
std::string new_session_id();

void handle_mcp_post(const OutputSink& sink, const HttpRequest& request, const SharedState& state,
                     std::string_view origin);
// The session identifier when the caller is to open an event stream;
// otherwise the answer has been written.
std::optional<std::string> handle_mcp_get(const OutputSink& sink, const HttpRequest& request,
                                          const SharedState& state, std::string_view origin);

}  // namespace orvanel::remote
