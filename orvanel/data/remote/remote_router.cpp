#include "orvanel/data/remote/remote_router.h"

#include "orvanel/data/remote/oauth_authorize.h"
#include "orvanel/data/remote/oauth_register.h"
#include "orvanel/data/remote/oauth_token.h"
#include "orvanel/data/remote/remote_mcp_endpoint.h"

namespace orvanel::remote {
namespace {

bool path_is_or_below(std::string_view path, std::string_view base) {
  if (path == base) return true;
  return path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/';
}

std::string configured_origin(const SharedState& state) {
  std::lock_guard lock(state->mutex);
  return state->state.public_origin;
}

json::Array texts(std::initializer_list<const char*> items) {
  json::Array out;
  for (const char* item : items)
    out.emplace_back(item);
  return out;
}

void write_protected_resource(const OutputSink& sink, const std::string& origin) {
  json::Object o;
  o["authorization_servers"] = json::Array{json::Value(origin)};
  o["bearer_methods_supported"] = texts({"header"});
  o["resource"] = json::Value(origin + "/mcp");
  o["scopes_supported"] = texts({"mcp:read", "mcp:write"});
  write_json(sink, 200, "OK", {{"Cache-Control", "no-store"}}, o);
}

void write_authorization_server(const OutputSink& sink, const std::string& origin) {
  json::Object o;
  o["authorization_endpoint"] = json::Value(origin + "/oauth/authorize");
  o["code_challenge_methods_supported"] = texts({"S256"});
  o["grant_types_supported"] = texts({"authorization_code", "refresh_token"});
  o["issuer"] = json::Value(origin);
  o["registration_endpoint"] = json::Value(origin + "/oauth/register");
  o["response_types_supported"] = texts({"code"});
  o["scopes_supported"] = texts({"mcp:read", "mcp:write"});
  o["token_endpoint"] = json::Value(origin + "/oauth/token");
  o["token_endpoint_auth_methods_supported"] =
      texts({"none", "client_secret_post", "client_secret_basic"});
  write_json(sink, 200, "OK", {{"Cache-Control", "no-store"}}, o);
}

}  // namespace

std::optional<std::string> route_request(const OutputSink& sink, const HttpRequest& request,
                                         const SharedState& state) {
  const std::string& method = request.method;
  const std::string& path = request.path;
  if (method == "OPTIONS") {
    write_response(sink, 204, "No Content", "", {}, "");
    return std::nullopt;
  }
  std::string origin = effective_origin(request, configured_origin(state));
  bool endpoint = path == "/" || path == "/mcp";
  if (method == "POST" && endpoint) {
    handle_mcp_post(sink, request, state, origin);
  } else if (method == "POST" && path == "/oauth/token") {
    handle_token(sink, request, state);
  } else if (method == "POST" && path == "/oauth/register") {
    handle_register(sink, request.body, state);
  } else if (method == "POST" && path == "/oauth/authorize") {
    handle_authorize_post(sink, request.body, state);
  } else if (method == "GET" && path == "/health") {
    json::Object health;
    health["ok"] = json::Value(true);
    health["server"] = json::Value("orvanel");
    health["version"] = json::Value("0.1.0");
    write_json(sink, 200, "OK", {}, health);
  } else if (method == "GET" && path_is_or_below(path, "/.well-known/oauth-protected-resource")) {
    write_protected_resource(sink, origin);
  } else if (method == "GET" &&
             (path_is_or_below(path, "/.well-known/oauth-authorization-server") ||
              path_is_or_below(path, "/.well-known/openid-configuration"))) {
    write_authorization_server(sink, origin);
  } else if (method == "GET" && endpoint) {
    return handle_mcp_get(sink, request, state, origin);
  } else if (method == "GET" && path == "/oauth/authorize") {
    handle_authorize_get(sink, request.query, state);
  } else if (method == "DELETE" && endpoint) {
    if (!verify_bearer(request, state))
      write_unauthorized(sink, origin, "Missing or invalid Bearer token");
    else
      write_response(sink, 204, "No Content", "", {}, "");
  } else {
    write_json(sink, 404, "Not Found", {}, error_object("not_found"));
  }
  return std::nullopt;
}

}  // namespace orvanel::remote
