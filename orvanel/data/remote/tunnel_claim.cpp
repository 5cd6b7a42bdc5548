#include "orvanel/data/remote/tunnel_claim.h"

#include <array>
#include <cstdlib>

#include "base/ascii.h"
#include "base/utf.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/records/folding.h"
#include "orvanel/data/remote/relay_transport.h"

namespace orvanel::remote {
namespace {

constexpr std::array<std::string_view, 65> kReservedSubdomains = {
    "www",       "api",     "relay",    "mcp",       "app",       "auth",          "oauth",
    "admin",     "root",    "mail",     "smtp",      "imap",      "pop",           "ftp",
    "ns1",       "ns2",     "dns",      "cdn",       "static",    "assets",        "docs",
    "help",      "support", "status",   "blog",      "download",  "downloads",     "update",
    "updates",   "release", "releases", "billing",   "pay",       "pricing",       "login",
    "signup",    "account", "accounts", "settings",  "dashboard", "console",       "dev",
    "staging",   "prod",    "test",     "localhost", "orvanel",   "tallowmarrick", "security",
    "privacy",   "terms",   "legal",    "about",     "contact",   "well-known",    "claude",
    "anthropic", "openai",  "cursor",   "vscode",    "windsurf",  "chat",          "ai",
    "agent",     "agents"};

std::string trim_base(std::string_view base) {
  std::string_view s = records::trim_unicode_space(base);
  while (!s.empty() && s.back() == '/')
    s.remove_suffix(1);
  return std::string(s);
}

bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string member_string(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && m->is_string() ? m->as_string() : std::string();
}

}  // namespace

std::string relay_base_url() {
  if (const char* env = std::getenv("ORVANEL_RELAY_URL"); env && base::is_valid_utf8(env)) {
    std::string base = trim_base(env);
    if (!base.empty()) return base;
  }
  return std::string(kDefaultRelayBaseUrl);
}

std::string normalize_slug(std::string_view requested) {
  std::string s(records::trim_unicode_space(requested));
  s = base::ascii_lower(s);
  std::string_view v = s;
  if (v.starts_with("https://"))
    v.remove_prefix(8);
  else if (v.starts_with("http://"))
    v.remove_prefix(7);
  v = v.substr(0, v.find('/'));
  std::string suffix = "." + std::string(kRelayPublicDomain);
  if (v.ends_with(suffix)) v.remove_suffix(suffix.size());
  return std::string(records::trim_unicode_space(v));
}

std::expected<std::string, std::string> validate_slug(std::string_view requested) {
  std::string slug = normalize_slug(requested);
  if (slug.empty()) return std::unexpected("Subdomain cannot be empty.");
  if (slug.size() < 3 || slug.size() > 40)
    return std::unexpected("Subdomain must be 3 to 40 characters.");
  if (!alnum(slug.front()) || !alnum(slug.back()))
    return std::unexpected("Subdomain must start and end with a letter or number.");
  for (char c : slug)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      return std::unexpected("Use lowercase letters, numbers, and single hyphens only.");
  if (slug.find("--") != std::string::npos)
    return std::unexpected("Use lowercase letters, numbers, and single hyphens only.");
  for (std::string_view reserved : kReservedSubdomains)
    if (slug == reserved) return std::unexpected("\"" + slug + "\" is reserved.");
  return slug;
}

std::expected<ClaimedTunnel, std::string> claim_tunnel(std::string_view relay_base,
                                                       std::string_view requested_slug,
                                                       std::string_view tunnel_secret) {
  std::string base = trim_base(relay_base);
  std::string slug = normalize_slug(requested_slug);
  if (!slug.empty()) {
    auto valid = validate_slug(slug);
    if (!valid) return std::unexpected(valid.error());
  }
  json::Object body;
  body["secret"] = json::Value(tunnel_secret);
  body["slug"] = json::Value(slug);
  json::Value request(std::move(body));
  auto answer = http_json_request("POST", base + "/api/tunnels/claim", &request);
  if (!answer) return std::unexpected(answer.error());
  const json::Value& v = answer->value;
  if (answer->status == 200 || answer->status == 201) {
    ClaimedTunnel t{member_string(v, "slug"), member_string(v, "url"), member_string(v, "mcp_url"),
                    member_string(v, "tunnel_secret")};
    if (t.slug.empty() || t.tunnel_secret.empty())
      return std::unexpected("Relay returned an incomplete tunnel claim response.");
    return t;
  }
  for (const char* key : {"message", "error"})
    if (const json::Value* m = v.find(key); m && m->is_string())
      return std::unexpected(m->as_string());
  return std::unexpected("Could not claim Orvanel tunnel subdomain.");
}

}  // namespace orvanel::remote
