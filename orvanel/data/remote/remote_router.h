#pragma once
// The route table of the remote server, shared by direct connections and
// requests that came through the relay tunnel.

#include <optional>
#include <string>

#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {

// Writes the answer into `sink`, except for the event-stream GET of the MCP
// endpoint, whose session identifier is returned for the caller to open the
// stream.
std::optional<std::string> route_request(const OutputSink& sink, const HttpRequest& request,
                                         const SharedState& state);

}  // namespace orvanel::remote
