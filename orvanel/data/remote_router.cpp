#include "orvanel/data/remote_router.h"

namespace orvanel::data {
namespace {

bool path_is_or_below(std::string_view path, std::string_view base) {
  if (path == base) return true;
  return path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/';
}

std::string configured_origin(const SharedState& state) {
  std::lock_guard lock(state->mutex);
  return state->state.public_origin;
}

void write_protected_resource(const OutputSink& sink, const std::string& origin) {
  std::string body =
      "{\"authorization_servers\":[" + json_quote(origin) +
      "],\"bearer_methods_supported\":[\"header\"],\"resource\":" + json_quote(origin + "/mcp") +
      ",\"scopes_supported\":[\"mcp:read\",\"mcp:write\"]}";
  write_json_text(sink, 200, "OK", {{"Cache-Control", "no-store"}}, body);
}

void write_authorization_server(const OutputSink& sink, const std::string& origin) {
  std::string body = "{\"authorization_endpoint\":" + json_quote(origin + "/oauth/authorize") +
                     ",\"code_challenge_methods_supported\":[\"S256\"],"
                     "\"grant_types_supported\":[\"authorization_code\",\"refresh_token\"],"
                     "\"issuer\":" +
                     json_quote(origin) +
                     ",\"registration_endpoint\":" + json_quote(origin + "/oauth/register") +
                     ",\"response_types_supported\":[\"code\"],"
                     "\"scopes_supported\":[\"mcp:read\",\"mcp:write\"],"
                     "\"token_endpoint\":" +
                     json_quote(origin + "/oauth/token") +
                     ",\"token_endpoint_auth_methods_supported\":[\"none\",\"client_secret_post\","
                     "\"client_secret_basic\"]}";
  write_json_text(sink, 200, "OK", {{"Cache-Control", "no-store"}}, body);
}

}  // namespace

std::string json_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> route_request(const OutputSink& sink, const HttpRequest& request,
                                         const SharedState& state) {
  const std::string& method = request.method;
  const std::string& path = request.path;
  if (method == "OPTIONS") {
    write_response(sink, 204, "No Content", "", {}, "");
    return std::nullopt;
  }
  std::string origin = effective_origin(request, configured_origin(state));
  if (method == "GET" && path == "/health") {
    write_json_text(sink, 200, "OK", {}, R"({"ok":true,"server":"orvanel","version":"0.1.0"})");
  } else if (method == "GET" && path_is_or_below(path, "/.well-known/oauth-protected-resource")) {
    write_protected_resource(sink, origin);
  } else if (method == "GET" &&
             (path_is_or_below(path, "/.well-known/oauth-authorization-server") ||
              path_is_or_below(path, "/.well-known/openid-configuration"))) {
    write_authorization_server(sink, origin);
  } else {
    write_json_text(sink, 404, "Not Found", {}, R"({"error":"not_found"})");
  }
  return std::nullopt;
}

}  // namespace orvanel::data
