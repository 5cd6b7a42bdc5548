#include "orvanel/data/store/remote_access.h"

#include <fstream>
#include <sstream>

#include "base/white_space.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::store {

namespace fs = std::filesystem;

namespace {
bool blank(std::string_view s) { return base::trim_white_space(s).empty(); }

void ensure_access_code(records::AppSettingsState& st) {
  if (blank(st.remote_mcp_access_code)) st.remote_mcp_access_code = remote::generate_access_code();
}

// The server on, the custom address off, saved and applied.
void switch_on(OrvanelStore& s) {
  records::AppSettingsState& st = s.settings;
  ensure_access_code(st);
  st.remote_mcp_enabled = true;
  st.remote_mcp_use_custom_url = false;
  s.save_settings();
  ++s.remote_restarts;
}
}  // namespace

remote::RemoteMcpSettings remote_settings(const records::AppSettingsState& st) {
  return remote::RemoteMcpSettings{st.remote_mcp_enabled,     st.remote_mcp_port,          st.remote_mcp_public_url,
                                   st.remote_mcp_access_code, st.remote_mcp_tunnel_slug,   st.remote_mcp_tunnel_secret,
                                   st.remote_mcp_use_custom_url};
}

void queue_claim(OrvanelStore& s, std::string slug) {
  s.remote_error.clear();
  s.claiming_subdomain = true;
  s.claim_request = std::move(slug);
}

ActionReply op_claim_remote_mcp_subdomain(OrvanelStore& s, std::string_view requested) {
  // The claim's status is shown where the remote-access error is.
  s.claim_status.clear();
  s.remote_error.clear();
  const std::string slug = remote::normalize_slug(requested);
  if (!slug.empty()) {
    if (auto valid = remote::validate_slug(slug); !valid) {
      s.claim_status = valid.error();
      s.remote_error = valid.error();
      return ActionReply::fail(valid.error());
    }
  }
  records::AppSettingsState& st = s.settings;
  if (!slug.empty() && slug == st.remote_mcp_tunnel_slug && !st.remote_mcp_tunnel_secret.empty()) {
    switch_on(s);
    return ActionReply::ok();
  }
  // No relay is asked here: the demonstration claim.
  st.remote_mcp_tunnel_slug = slug.empty() ? std::string(kDemoTunnelSlug) : slug;
  st.remote_mcp_tunnel_secret = std::string(kDemoTunnelSecret);
  switch_on(s);
  return ActionReply::ok();
}

ActionReply claim_remote_subdomain(OrvanelStore& s, std::string_view requested) {
  if (s.automation) return op_claim_remote_mcp_subdomain(s, requested);
  const std::string slug = remote::normalize_slug(requested);
  if (!slug.empty()) {
    if (auto valid = remote::validate_slug(slug); !valid) {
      s.remote_error = valid.error();
      return ActionReply::fail(valid.error());
    }
  }
  records::AppSettingsState& st = s.settings;
  if (!slug.empty() && slug == st.remote_mcp_tunnel_slug && !blank(st.remote_mcp_tunnel_secret) &&
      s.remote_status.tunnel_state == "connected") {
    s.remote_error.clear();
    switch_on(s);
    return ActionReply::ok();
  }
  queue_claim(s, slug);
  return ActionReply::ok();
}

ClaimInput claim_input(const OrvanelStore& s, std::string_view requested) {
  return ClaimInput{remote::normalize_slug(requested), s.settings.remote_mcp_tunnel_slug,
                    s.settings.remote_mcp_tunnel_secret};
}

std::expected<remote::ClaimedTunnel, std::string> run_claim(const ClaimInput& in, const TunnelClaimer& claimer,
                                                           const SubdomainReleaser& releaser) {
  // The stored secret proves an earlier claim of the same subdomain only.
  std::string_view secret = in.requested == in.old_slug ? std::string_view(in.old_secret) : std::string_view();
  auto claimed = claimer(in.requested, secret);
  if (!claimed) return claimed;
  if (!in.old_slug.empty() && !in.old_secret.empty() && in.old_slug != claimed->slug && releaser)
    releaser(in.old_slug, in.old_secret);
  return claimed;
}

void apply_claim(OrvanelStore& s, const std::expected<remote::ClaimedTunnel, std::string>& outcome) {
  s.claiming_subdomain = false;
  if (!outcome) {
    s.remote_error = outcome.error();
    return;
  }
  s.remote_error.clear();
  s.settings.remote_mcp_tunnel_slug = outcome->slug;
  s.settings.remote_mcp_tunnel_secret = outcome->tunnel_secret;
  switch_on(s);
}

ActionReply revoke_remote_mcp_tokens(OrvanelStore& s) {
  if (!s.automation) remote::remote_mcp_controller().revoke_grants();
  if (!s.data_dir) return ActionReply::ok();
  const fs::path file = *s.data_dir / remote::kOAuthFileName;
  std::ifstream in(file, std::ios::binary);
  if (!in) return ActionReply::ok();
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<remote::OAuthDiskState> grants = remote::parse_grants(text.str());
  if (!grants) return ActionReply::ok();
  grants->tokens.clear();
  remote::ServerState state;
  state.data_dir = *s.data_dir;
  state.grants = std::move(*grants);
  (void)remote::persist_grants(state);  // a write error is ignored
  return ActionReply::ok();
}

RemoteStatus remote_status_of(const remote::RemoteMcpView& view, const std::optional<fs::path>& data_dir,
                              std::int64_t now) {
  RemoteStatus out;
  out.tunnel_state = view.tunnel.state.empty() ? std::string("stopped") : view.tunnel.state;
  out.error = !view.tunnel.message.empty() && view.tunnel.state == "error" ? view.tunnel.message : view.last_error;
  remote::OAuthDiskState grants;
  bool from_file = false;
  if (view.has_state) {
    grants = view.grants;
  } else if (data_dir) {
    from_file = true;
    std::ifstream in(*data_dir / remote::kOAuthFileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (auto g = remote::parse_grants(text.str())) grants = std::move(*g);
  }
  for (const auto& [id, client] : grants.clients) {
    bool active = false;
    for (const remote::IssuedToken& t : grants.tokens)
      active = active || (t.client_id == id && t.expires_at > now);
    if (!active) continue;
    bool web = false;
    for (const std::string& uri : client.redirect_uris)
      web = web || uri.starts_with("https://claude.ai/");
    out.clients.push_back(RemoteClient{id, client.client_name, web});
  }
  for (const remote::IssuedToken& t : grants.tokens)
    if (t.expires_at > now) ++out.active_tokens;
  if (view.tunnel.state != "stopped") out.public_url = view.tunnel.public_url;
  if (!out.public_url.empty())
    out.live = true;
  else
    out.live = !from_file && (out.tunnel_state == "connected" || out.tunnel_state == "connecting" || view.server_running);
  return out;
}

}  // namespace orvanel::store
