#include <set>

#include "orvanel/data/json/json.h"
#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {
namespace {

using json::Node;

// Reads the members of one record, refusing a repeated name.
bool members_of(const Node& node, std::map<std::string_view, const Node*>& out) {
  if (node.kind != Node::Kind::Object) return false;
  for (const auto& member : node.members)
    if (!out.emplace(member.key, &member.value).second) return false;
  return true;
}

bool read_string(const std::map<std::string_view, const Node*>& m, std::string_view key,
                 std::string& out) {
  auto it = m.find(key);
  if (it == m.end() || it->second->kind != Node::Kind::String) return false;
  out = it->second->string;
  return true;
}

bool read_optional_string(const std::map<std::string_view, const Node*>& m, std::string_view key,
                          std::optional<std::string>& out) {
  auto it = m.find(key);
  if (it == m.end() || it->second->kind == Node::Kind::Null) return true;
  if (it->second->kind != Node::Kind::String) return false;
  out = it->second->string;
  return true;
}

bool read_time(const std::map<std::string_view, const Node*>& m, std::string_view key,
               std::int64_t& out) {
  auto it = m.find(key);
  if (it == m.end()) return false;
  const Node& n = *it->second;
  if (n.kind == Node::Kind::Signed) {
    out = n.i64;
    return true;
  }
  if (n.kind == Node::Kind::Unsigned && n.u64 <= static_cast<std::uint64_t>(INT64_MAX)) {
    out = static_cast<std::int64_t>(n.u64);
    return true;
  }
  return false;
}

bool read_client(const Node& node, RegisteredClient& c) {
  std::map<std::string_view, const Node*> m;
  if (!members_of(node, m)) return false;
  if (!read_string(m, "client_id", c.client_id) || !read_string(m, "client_name", c.client_name) ||
      !read_string(m, "token_endpoint_auth_method", c.token_endpoint_auth_method) ||
      !read_optional_string(m, "client_secret_sha256", c.client_secret_sha256) ||
      !read_time(m, "created_at", c.created_at))
    return false;
  auto uris = m.find("redirect_uris");
  if (uris == m.end() || uris->second->kind != Node::Kind::Array) return false;
  for (const Node& item : uris->second->items) {
    if (item.kind != Node::Kind::String) return false;
    c.redirect_uris.push_back(item.string);
  }
  return true;
}

bool read_token(const Node& node, IssuedToken& t) {
  std::map<std::string_view, const Node*> m;
  return members_of(node, m) && read_string(m, "access_token_sha256", t.access_token_sha256) &&
         read_string(m, "refresh_token_sha256", t.refresh_token_sha256) &&
         read_string(m, "client_id", t.client_id) && read_string(m, "client_name", t.client_name) &&
         read_string(m, "scope", t.scope) && read_optional_string(m, "resource", t.resource) &&
         read_time(m, "issued_at", t.issued_at) && read_time(m, "expires_at", t.expires_at) &&
         read_time(m, "refresh_expires_at", t.refresh_expires_at);
}

// A member named twice in any object, also inside members that are
// otherwise skipped, makes the file unreadable.
bool has_repeated_member(const Node& node) {
  if (node.kind == Node::Kind::Array) {
    for (const Node& item : node.items)
      if (has_repeated_member(item)) return true;
  } else if (node.kind == Node::Kind::Object) {
    std::set<std::string_view> seen;
    for (const auto& member : node.members)
      if (!seen.insert(member.key).second || has_repeated_member(member.value)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> serialize_grants(const OAuthDiskState& grants) {
  std::string out;
  json::Writer w(out, /*pretty=*/true);
  w.begin_object().key("clients").begin_object();
  for (const auto& [id, c] : grants.clients) {
    w.key(id).begin_object();
    w.key("client_id").string(c.client_id);
    w.key("client_name").string(c.client_name);
    w.key("redirect_uris").begin_array();
    for (const auto& uri : c.redirect_uris)
      w.string(uri);
    w.end_array();
    w.key("token_endpoint_auth_method").string(c.token_endpoint_auth_method);
    if (c.client_secret_sha256) w.key("client_secret_sha256").string(*c.client_secret_sha256);
    w.key("created_at").i64(c.created_at);
    w.end_object();
  }
  w.end_object().key("tokens").begin_array();
  for (const auto& t : grants.tokens) {
    w.begin_object();
    w.key("access_token_sha256").string(t.access_token_sha256);
    w.key("refresh_token_sha256").string(t.refresh_token_sha256);
    w.key("client_id").string(t.client_id);
    w.key("client_name").string(t.client_name);
    w.key("scope").string(t.scope);
    if (t.resource) w.key("resource").string(*t.resource);
    w.key("issued_at").i64(t.issued_at);
    w.key("expires_at").i64(t.expires_at);
    w.key("refresh_expires_at").i64(t.refresh_expires_at);
    w.end_object();
  }
  w.end_array().end_object();
  return out;
}

std::optional<OAuthDiskState> parse_grants(std::string_view text) {
  auto root = json::parse_node(text);
  if (!root || has_repeated_member(*root)) return std::nullopt;
  std::map<std::string_view, const Node*> top;
  if (!members_of(*root, top)) return std::nullopt;
  OAuthDiskState out;
  if (auto it = top.find("clients"); it != top.end()) {
    std::map<std::string_view, const Node*> clients;
    if (!members_of(*it->second, clients)) return std::nullopt;
    for (const auto& [key, node] : clients) {
      RegisteredClient c;
      if (!read_client(*node, c)) return std::nullopt;
      out.clients.emplace(std::string(key), std::move(c));
    }
  }
  if (auto it = top.find("tokens"); it != top.end()) {
    if (it->second->kind != Node::Kind::Array) return std::nullopt;
    for (const Node& item : it->second->items) {
      IssuedToken t;
      if (!read_token(item, t)) return std::nullopt;
      out.tokens.push_back(std::move(t));
    }
  }
  return out;
}

}  // namespace orvanel::remote
