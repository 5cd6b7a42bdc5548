#pragma once
// Requests that arrived through the relay tunnel: served with the same route
// table and handlers as direct connections, the answer written into a buffer
// and parsed back into status, headers and body.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {

struct TunnelRequest {
  std::string method = "GET";
  std::string path = "/";  // target, possibly with a query
  HeaderList headers;
  std::string body;
};

struct TunnelDispatchResponse {
  std::uint16_t status = 0;
  HeaderList headers;
  std::string body;
  bool streaming = false;
};

TunnelDispatchResponse dispatch_tunnel_request(const SharedState& state, TunnelRequest request);

// Parses a complete HTTP response written by a handler; drops "Connection"
// and "Content-Length".
TunnelDispatchResponse parse_handler_output(std::string_view bytes);

}  // namespace orvanel::remote
