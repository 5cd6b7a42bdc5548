#include "orvanel/data/remote/oauth_register.h"

#include "orvanel/data/json/json.h"
#include "orvanel/data/remote/oauth_authorize.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {

void handle_register(const OutputSink& sink, std::string_view body, const SharedState& state) {
  auto parsed = json::parse(body);
  if (!parsed) {
    write_json(sink, 400, "Bad Request", {},
               error_object("invalid_client_metadata", "Invalid JSON body"));
    return;
  }
  auto refuse_uris = [&] {
    write_json(sink, 400, "Bad Request", {},
               error_object("invalid_redirect_uri",
                            "redirect_uris must contain valid https:// or localhost URLs"));
  };
  if (!parsed->is_object()) return refuse_uris();
  const json::Value* uris = parsed->find("redirect_uris");
  if (!uris || !uris->is_array()) return refuse_uris();
  std::vector<std::string> redirect_uris;
  for (const auto& item : uris->as_array())
    if (item.is_string()) redirect_uris.push_back(item.as_string());
  if (redirect_uris.empty()) return refuse_uris();
  for (const auto& uri : redirect_uris)
    if (!valid_redirect_uri(uri)) return refuse_uris();

  std::string name = "MCP Client";
  if (const json::Value* n = parsed->find("client_name"); n && n->is_string()) {
    std::string_view trimmed = records::trim_unicode_space(n->as_string());
    if (!trimmed.empty()) name = std::string(trimmed);
  }
  std::string method = "none";
  if (const json::Value* m = parsed->find("token_endpoint_auth_method"); m && m->is_string())
    method = m->as_string();

  std::size_t stored = name.size() + method.size();
  for (const auto& uri : redirect_uris)
    stored += uri.size();
  if (stored > kMaxClientMetadataBytes) {
    write_json(sink, 400, "Bad Request", {},
               error_object("invalid_client_metadata", "Client metadata too large"));
    return;
  }

  RegisteredClient client;
  client.client_id = "orvanel_" + random_token(16);
  client.client_name = name;
  client.redirect_uris = redirect_uris;
  client.token_endpoint_auth_method = method;
  std::optional<std::string> secret;
  if (method != "none") {
    secret = random_token(24);
    client.client_secret_sha256 = sha256_hex(*secret);
  }
  {
    std::lock_guard lock(state->mutex);
    ServerState& s = state->state;
    client.created_at = s.now();
    // At the cap, clients that never completed an authorization make room.
    if (s.grants.clients.size() >= kMaxRegisteredClients) drop_unused_clients(s, client.created_at);
    if (s.grants.clients.size() >= kMaxRegisteredClients) {
      write_json(sink, 400, "Bad Request", {},
                 error_object("invalid_client_metadata", "Too many registered clients"));
      return;
    }
    s.grants.clients[client.client_id] = client;
    persist_grants(s);
    notify_status_changed();
  }
  json::Object answer;
  answer["client_id"] = json::Value(client.client_id);
  answer["client_id_issued_at"] = json::Value(client.created_at);
  answer["client_name"] = json::Value(name);
  if (secret) {
    answer["client_secret"] = json::Value(*secret);
    answer["client_secret_expires_at"] = json::Value(0);
  }
  answer["grant_types"] =
      json::Array{json::Value("authorization_code"), json::Value("refresh_token")};
  json::Array uri_values;
  for (const auto& uri : redirect_uris)
    uri_values.emplace_back(uri);
  answer["redirect_uris"] = std::move(uri_values);
  answer["response_types"] = json::Array{json::Value("code")};
  answer["token_endpoint_auth_method"] = json::Value(method);
  write_json(sink, 201, "Created", {}, answer);
}

}  // namespace orvanel::remote
