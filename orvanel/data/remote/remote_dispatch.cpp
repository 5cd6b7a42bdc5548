#include "orvanel/data/remote/remote_dispatch.h"

#include <optional>

#include "base/utf.h"
#include "orvanel/data/records/folding.h"
#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/remote_router.h"

namespace orvanel::remote {

TunnelDispatchResponse parse_handler_output(std::string_view bytes) {
  TunnelDispatchResponse out;
  auto end = bytes.size() < 4 ? std::string_view::npos : bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    out.status = 500;
    out.headers = {{"Content-Type", "application/json"}};
    out.body = R"({"error":"internal_error"})";
    return out;
  }
  std::string head = base::sanitize_utf8(bytes.substr(0, end));
  out.body = std::string(bytes.substr(end + 4));
  out.status = 200;
  std::size_t pos = 0;
  bool first = true;
  while (pos <= head.size() && !head.empty()) {
    auto nl = head.find('\n', pos);
    std::string_view line =
        std::string_view(head).substr(pos, nl == std::string::npos ? head.npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      out.status = status_of_line(line).value_or(200);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string name(records::trim_unicode_space(line.substr(0, colon)));
      std::string lower = ascii_lower(name);
      if (lower != "connection" && lower != "content-length")
        out.headers.emplace_back(name,
                                 std::string(records::trim_unicode_space(line.substr(colon + 1))));
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

TunnelDispatchResponse dispatch_tunnel_request(const SharedState& state, TunnelRequest tunnelled) {
  HttpRequest request;
  request.tunnelled = true;
  request.method = std::move(tunnelled.method);
  split_target(tunnelled.path, request.path, request.query);
  for (auto& [name, value] : tunnelled.headers)
    request.headers[ascii_lower(name)] = std::move(value);
  request.body = std::move(tunnelled.body);
  std::string buffer;
  // The same body caps as for direct requests.
  if (request.body.size() > body_limit_for(request.path)) {
    write_json(OutputSink::into(buffer), 400, "Bad Request", {},
               error_object("bad_request", "Body too large"));
    return parse_handler_output(buffer);
  }
  std::optional<std::string> session;
  try {
    session = route_request(OutputSink::into(buffer), request, state);
  } catch (const std::exception&) {
    // A fault below the handlers answers this request, not the tunnel.
    buffer.clear();
  }
  if (session) {
    TunnelDispatchResponse out;
    out.status = 200;
    out.headers = {{"Content-Type", "text/event-stream"},
                   {"Cache-Control", "no-cache"},
                   {"Mcp-Session-Id", *session},
                   {"Access-Control-Allow-Origin", "*"}};
    out.streaming = true;
    return out;
  }
  return parse_handler_output(buffer);
}

}  // namespace orvanel::remote
