#include "orvanel/data/remote/oauth_token.h"

#include "base/utf.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/remote/oauth_authorize.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {
namespace {

void invalid_grant(const OutputSink& sink, const char* description) {
  write_json(sink, 400, "Bad Request", {}, error_object("invalid_grant", description));
}

// Issues a fresh pair, appends its record and answers with it.
void issue_pair(const OutputSink& sink, ServerState& s, std::int64_t now, std::string client_id,
                std::string client_name, std::string scope, std::optional<std::string> resource,
                bool rotation) {
  std::string access = random_token(32);
  std::string refresh = random_token(32);
  s.grants.tokens.push_back(IssuedToken{
      sha256_hex(access), sha256_hex(refresh), std::move(client_id), std::move(client_name), scope,
      std::move(resource), now, now + kAccessTokenLifetime, now + kRefreshTokenLifetime});
  if (rotation) {
    persist_grants(s);
    notify_status_changed();
  } else {
    save_oauth(s);
  }
  json::Object answer;
  answer["access_token"] = json::Value(access);
  answer["expires_in"] = json::Value(static_cast<std::int64_t>(kAccessTokenLifetime));
  answer["refresh_token"] = json::Value(refresh);
  answer["scope"] = json::Value(scope);
  answer["token_type"] = json::Value("Bearer");
  write_json(sink, 200, "OK", {{"Cache-Control", "no-store"}, {"Pragma", "no-cache"}}, answer);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> parse_basic_auth(const HttpRequest& request) {
  auto header = request.header("authorization");
  if (!header || header->size() < 6) return std::nullopt;
  std::string_view value = *header;
  if (!value.starts_with("Basic ") && !value.starts_with("basic ")) return std::nullopt;
  std::string decoded;
  if (!base64_decode_strict(records::trim_unicode_space(value.substr(6)), decoded))
    return std::nullopt;
  if (!base::is_valid_utf8(decoded)) return std::nullopt;
  auto colon = decoded.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}

std::optional<std::string> verify_bearer(const HttpRequest& request, const SharedState& state) {
  auto header = request.header("authorization");
  if (!header || header->size() < 7) return std::nullopt;
  std::string_view value = *header;
  if (!value.starts_with("Bearer ") && !value.starts_with("bearer ")) return std::nullopt;
  std::string_view token = records::trim_unicode_space(value.substr(7));
  if (token.empty()) return std::nullopt;
  std::string digest = sha256_hex(token);
  std::lock_guard lock(state->mutex);
  ServerState& s = state->state;
  std::int64_t now = s.now();
  prune_expired(s, now);
  for (const auto& t : s.grants.tokens)
    if (t.expires_at > now && constant_time_equal(t.access_token_sha256, digest))
      return t.client_id;
  return std::nullopt;
}

void write_unauthorized(const OutputSink& sink, std::string_view origin,
                        std::string_view description) {
  std::string challenge = "Bearer realm=\"orvanel\", resource_metadata=\"";
  challenge += origin;
  challenge +=
      "/.well-known/oauth-protected-resource\", error=\"invalid_token\", error_description=\"";
  challenge += description;
  challenge += '"';
  write_json(sink, 401, "Unauthorized", {{"WWW-Authenticate", challenge}},
             error_object("unauthorized", description));
}

namespace {

void answer_token_request(const OutputSink& sink, const HttpRequest& request,
                          const SharedState& state) {
  FormParams params;
  auto content_type = request.header("content-type");
  if (content_type && ascii_lower(*content_type).find("application/json") != std::string::npos) {
    if (auto v = json::parse(request.body); v && v->is_object())
      for (const auto& [key, value] : v->as_object())
        if (value.is_string()) params[key] = value.as_string();
  } else {
    params = parse_form_params(base::sanitize_utf8(request.body));
  }
  auto basic = parse_basic_auth(request);
  std::string client;
  if (auto it = params.find("client_id"); it != params.end())
    client = it->second;
  else if (basic)
    client = basic->first;
  std::optional<std::string> secret;
  if (auto it = params.find("client_secret"); it != params.end())
    secret = it->second;
  else if (basic)
    secret = basic->second;
  auto get = [&](const char* key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
  };
  std::string grant_type = get("grant_type");

  std::lock_guard lock(state->mutex);
  ServerState& s = state->state;
  std::int64_t now = s.now();
  prune_expired(s, now);
  if (auto it = s.grants.clients.find(client);
      it != s.grants.clients.end() && it->second.client_secret_sha256) {
    if (!constant_time_equal(sha256_hex(secret.value_or("")), *it->second.client_secret_sha256)) {
      write_json(sink, 401, "Unauthorized", {}, error_object("invalid_client"));
      return;
    }
  }
  if (grant_type == "authorization_code") {
    auto node = s.pending_codes.extract(get("code"));
    if (node.empty()) return invalid_grant(sink, "Invalid or expired authorization code");
    const PendingAuthCode& code = node.mapped();
    if (client != code.client_id || get("redirect_uri") != code.redirect_uri)
      return invalid_grant(sink, "Client or redirect_uri mismatch");
    std::string verifier = get("code_verifier");
    if (verifier.empty() ||
        !constant_time_equal(pkce_s256_challenge(verifier), code.code_challenge))
      return invalid_grant(sink, "PKCE verification failed");
    issue_pair(sink, s, now, code.client_id, code.client_name, code.scope, code.resource, false);
  } else if (grant_type == "refresh_token") {
    std::string digest = sha256_hex(get("refresh_token"));
    auto& tokens = s.grants.tokens;
    auto it = std::find_if(tokens.begin(), tokens.end(), [&](const IssuedToken& t) {
      return t.refresh_expires_at > now && constant_time_equal(t.refresh_token_sha256, digest) &&
             t.client_id == client;
    });
    if (it == tokens.end()) return invalid_grant(sink, "Invalid or expired refresh token");
    IssuedToken old = std::move(*it);
    tokens.erase(it);
    issue_pair(sink, s, now, std::move(old.client_id), std::move(old.client_name),
               std::move(old.scope), std::move(old.resource), true);
  } else {
    write_json(sink, 400, "Bad Request", {}, error_object("unsupported_grant_type"));
  }
}

}  // namespace

void handle_token(const OutputSink& sink, const HttpRequest& request, const SharedState& state) {
  // The answer is built under the state lock but sent after it is released,
  // so a slow reader cannot hold every other request up.
  std::string answer;
  answer_token_request(OutputSink::into(answer), request, state);
  sink.write(answer);
}

}  // namespace orvanel::remote
