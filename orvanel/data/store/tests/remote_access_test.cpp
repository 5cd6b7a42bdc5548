// Remote access from the settings: claims (queued for the claim thread, or
// the demonstration claim in automation runs), the claim thread's outcome,
// token revocation and the endpoint status the snapshot shows.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "orvanel/data/remote/tests/relay_test_support.h"
#include "orvanel/data/store/actions.h"
#include "orvanel/data/store/data_object.h"
#include "orvanel/data/store/tests/load_fixture.h"
#include "orvanel/data/store/remote_access.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;

ActionReply act(OrvanelStore& s, std::string_view name, std::string_view a = {}, std::string_view b = {}) {
  return route_action(s, name, a, b, {}, 0);
}

TEST(RemoteClaimAction, QueuedValidatedOrReused) {
  OrvanelStore s = OrvanelStore::make(false);
  ActionReply bad = act(s, "claim_remote_mcp_subdomain", "a");
  EXPECT_FALSE(bad.success);
  EXPECT_EQ(s.remote_error, bad.error);
  EXPECT_FALSE(s.claim_request);

  EXPECT_EQ(act(s, "claim_remote_mcp_subdomain", " My-Notes "), ActionReply::ok());
  EXPECT_EQ(s.claim_request, "my-notes");
  EXPECT_TRUE(s.claiming_subdomain);
  EXPECT_EQ(s.remote_error, "");
  EXPECT_FALSE(s.settings.remote_mcp_enabled);  // left to the claim

  // The same subdomain with its secret and a connected tunnel is reused.
  OrvanelStore t = OrvanelStore::make(false);
  t.settings.remote_mcp_tunnel_slug = "my-notes";
  t.settings.remote_mcp_tunnel_secret = "sec";
  t.settings.remote_mcp_use_custom_url = true;
  t.remote_status.tunnel_state = "connected";
  const std::uint64_t restarts = t.remote_restarts;
  EXPECT_EQ(act(t, "claim_remote_mcp_subdomain", "my-notes"), ActionReply::ok());
  EXPECT_FALSE(t.claim_request);
  EXPECT_TRUE(t.settings.remote_mcp_enabled);
  EXPECT_FALSE(t.settings.remote_mcp_use_custom_url);
  EXPECT_FALSE(t.settings.remote_mcp_access_code.empty());
  EXPECT_EQ(t.remote_restarts, restarts + 1);
  // Not connected: asked again (with the secret, on the claim thread).
  t.remote_status.tunnel_state = "reconnecting";
  act(t, "claim_remote_mcp_subdomain", "my-notes");
  EXPECT_EQ(t.claim_request, "my-notes");
}

TEST(RemoteClaimAction, AutomationStoresTheDemonstrationClaim) {
  OrvanelStore s = OrvanelStore::make(true);
  EXPECT_EQ(act(s, "claim_remote_mcp_subdomain", ""), ActionReply::ok());
  EXPECT_EQ(s.settings.remote_mcp_tunnel_slug, "demo-orvanel");
  EXPECT_EQ(s.settings.remote_mcp_tunnel_secret, "demo_pepper");
  EXPECT_TRUE(s.settings.remote_mcp_enabled);
  EXPECT_FALSE(s.claim_request);
  act(s, "claim_remote_mcp_subdomain", "Team-Notes");
  EXPECT_EQ(s.settings.remote_mcp_tunnel_slug, "team-notes");
  // The same subdomain with its secret is kept; an invalid one is shown.
  s.settings.remote_mcp_tunnel_secret = "kept";
  act(s, "claim_remote_mcp_subdomain", "team-notes");
  EXPECT_EQ(s.settings.remote_mcp_tunnel_secret, "kept");
  ActionReply bad = act(s, "claim_remote_mcp_subdomain", "a");
  EXPECT_FALSE(bad.success);
  EXPECT_EQ(s.remote_error, bad.error);
  EXPECT_EQ(s.settings.remote_mcp_tunnel_slug, "team-notes");
}

TEST(RemoteClaimAction, SwitchingOnWithoutAClaimClaimsFirst) {
  OrvanelStore s = OrvanelStore::make(false);
  EXPECT_EQ(act(s, "set_setting", "remoteMcpEnabled", "TRUE "), ActionReply::ok());
  EXPECT_EQ(s.claim_request, "");
  EXPECT_TRUE(s.claiming_subdomain);
  EXPECT_FALSE(s.settings.remote_mcp_enabled);
  EXPECT_EQ(act(s, "set_setting", "remoteMcpEnabled", "false"), ActionReply::ok());
  EXPECT_FALSE(s.settings.remote_mcp_enabled);

  OrvanelStore a = OrvanelStore::make(true);
  EXPECT_EQ(act(a, "set_setting", "remoteMcpEnabled", "true"), ActionReply::ok());
  EXPECT_TRUE(a.settings.remote_mcp_enabled);
  EXPECT_EQ(a.settings.remote_mcp_tunnel_slug, "demo-orvanel");
}

TEST(RemoteClaimThread, SecretOnlyForTheSameSubdomainAndTheOldOneReleased) {
  std::vector<std::string> asked, released;
  TunnelClaimer claimer = [&](std::string_view slug, std::string_view secret) {
    asked.push_back(std::string(slug) + "|" + std::string(secret));
    return std::expected<remote::ClaimedTunnel, std::string>(
        remote::ClaimedTunnel{slug.empty() ? "chosen" : std::string(slug), "", "", "new-secret"});
  };
  SubdomainReleaser releaser = [&](std::string_view slug, std::string_view secret) {
    released.push_back(std::string(slug) + "|" + std::string(secret));
  };
  ClaimInput same{"notes", "notes", "old-secret"};
  ClaimInput other{"team", "notes", "old-secret"};
  ASSERT_TRUE(run_claim(same, claimer, releaser));
  ASSERT_TRUE(run_claim(other, claimer, releaser));
  ASSERT_TRUE(run_claim({"", "", ""}, claimer, releaser));
  EXPECT_EQ(asked, (std::vector<std::string>{"notes|old-secret", "team|", "|"}));
  EXPECT_EQ(released, (std::vector<std::string>{"notes|old-secret"}));
}

TEST(RemoteClaimThread, OutcomeStoredAndEndpointApplied) {
  testing::TempDir tmp;
  ::unsetenv("LORAM_AGENT");
  ::setenv("ORVANEL_DATA_DIR", (tmp.path() / "Orvanel").c_str(), 1);
  OrvanelData data;
  std::mutex lock;
  std::condition_variable cv;
  std::vector<remote::RemoteMcpSettings> applied;
  std::expected<remote::ClaimedTunnel, std::string> answer = std::unexpected(std::string("Relay unreachable."));
  OrvanelData::RemoteServices services;
  services.apply = [&](const std::optional<fs::path>&, const remote::RemoteMcpSettings& s) {
    std::lock_guard guard(lock);
    applied.push_back(s);
  };
  services.claim = [&](std::string_view, std::string_view) { return answer; };
  services.view = [] { return remote::RemoteMcpView{}; };
  data.set_remote_services(services);
  testing_support::load_from(data, tmp.path());
  int notified = 0;
  data.add_change_listener([&] {
    std::lock_guard guard(lock);
    ++notified;
    cv.notify_all();
  });
  auto wait_notified = [&](int n) {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return notified >= n; });
  };
  ASSERT_EQ(applied.size(), 1u);  // at start-up
  EXPECT_FALSE(applied[0].enabled);

  data.call("dispatchAction", {std::string("claim_remote_mcp_subdomain"), std::string("notes")});
  wait_notified(2);  // the action, then the claim
  OrvanelStore copy;
  data.with_store([&](OrvanelStore& s) {
    copy.claiming_subdomain = s.claiming_subdomain;
    copy.remote_error = s.remote_error;
    copy.settings = s.settings;
  });
  EXPECT_FALSE(copy.claiming_subdomain);
  EXPECT_EQ(copy.remote_error, "Relay unreachable.");
  EXPECT_FALSE(copy.settings.remote_mcp_enabled);

  answer = remote::ClaimedTunnel{"notes", "", "", "s3cret"};
  data.call("dispatchAction", {std::string("claim_remote_mcp_subdomain"), std::string("notes")});
  wait_notified(4);
  data.with_store([&](OrvanelStore& s) {
    copy.remote_error = s.remote_error;
    copy.settings = s.settings;
  });
  EXPECT_EQ(copy.remote_error, "");
  EXPECT_EQ(copy.settings.remote_mcp_tunnel_slug, "notes");
  EXPECT_EQ(copy.settings.remote_mcp_tunnel_secret, "s3cret");
  EXPECT_TRUE(copy.settings.remote_mcp_enabled);
  std::lock_guard guard(lock);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_TRUE(applied[1].enabled);
  EXPECT_EQ(applied[1].tunnel_slug, "notes");
  // The saved settings carry the claim.
  std::ifstream in(tmp.path() / "Orvanel/settings.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"remote_mcp_tunnel_slug\": \"notes\""), std::string::npos) << text.str();
}

TEST(RevokeTokens, FileEditedClientsKeptMissingFileLeftAlone) {
  testing::TempDir tmp;
  OrvanelStore s = OrvanelStore::make(true);
  s.data_dir = tmp.path();
  EXPECT_EQ(act(s, "revoke_remote_mcp_tokens"), ActionReply::ok());
  EXPECT_FALSE(fs::exists(tmp.path() / remote::kOAuthFileName));

  remote::OAuthDiskState g;
  g.clients["c1"] = remote::RegisteredClient{"c1", "One", {}, "none", std::nullopt, 1};
  g.tokens.push_back(remote::IssuedToken{"a", "r", "c1", "One", "mcp", std::nullopt, 1, 4102444800, 4102444800});
  std::ofstream(tmp.path() / remote::kOAuthFileName) << *remote::serialize_grants(g);
  EXPECT_EQ(act(s, "revoke_remote_mcp_tokens"), ActionReply::ok());
  remote::ServerState after = remote::ServerState::load(tmp.path(), "", "");
  EXPECT_TRUE(after.grants.tokens.empty());
  EXPECT_EQ(after.grants.clients.size(), 1u);

  // An unreadable file is left as it is.
  std::ofstream(tmp.path() / remote::kOAuthFileName, std::ios::trunc) << "{not json";
  EXPECT_EQ(act(s, "revoke_remote_mcp_tokens"), ActionReply::ok());
  std::ifstream in(tmp.path() / remote::kOAuthFileName);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "{not json");
}

TEST(RemoteStatusView, ClientsTokensAndLiveness) {
  remote::RemoteMcpView v;
  v.has_state = true;
  v.server_running = true;
  v.tunnel = {"connected", "notes", "https://notes.example", ""};
  v.grants.clients["web"] = remote::RegisteredClient{"web", "Claude", {"https://claude.ai/api/callback"}, "none", {}, 1};
  v.grants.clients["old"] = remote::RegisteredClient{"old", "Old", {}, "none", {}, 1};
  v.grants.tokens.push_back(remote::IssuedToken{"a", "r", "web", "Claude", "mcp", {}, 1, 200, 300});
  v.grants.tokens.push_back(remote::IssuedToken{"b", "s", "old", "Old", "mcp", {}, 1, 50, 300});
  RemoteStatus st = remote_status_of(v, std::nullopt, 100);
  ASSERT_EQ(st.clients.size(), 1u);
  EXPECT_EQ(st.clients[0].id, "web");
  EXPECT_TRUE(st.clients[0].claude_web);
  EXPECT_EQ(st.active_tokens, 1u);
  EXPECT_EQ(st.public_url, "https://notes.example");
  EXPECT_TRUE(st.live);

  remote::RemoteMcpView off;
  off.last_error = "Failed to bind 127.0.0.1:8787: Address already in use";
  RemoteStatus none = remote_status_of(off, std::nullopt, 100);
  EXPECT_EQ(none.tunnel_state, "stopped");
  EXPECT_EQ(none.error, off.last_error);
  EXPECT_FALSE(none.live);
}

}  // namespace
}  // namespace orvanel::store

namespace orvanel::store {
namespace {

// The claim thread against a relay on loopback: the request it sends and
// the claim it stores.
TEST(RemoteClaimThread, AgainstALoopbackRelay) {
  testing::TempDir tmp;
  std::string request;
  remote::testing::OneShotServer relay([&](int fd) {
    request = remote::testing::recv_until(fd, "}");
    const std::string body = "{\"slug\":\"team-notes\",\"url\":\"u\",\"mcp_url\":\"m\",\"tunnel_secret\":\"fresh\"}";
    remote::testing::send_bytes(fd, "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body);
  });
  ::setenv("ORVANEL_RELAY_URL", ("http://127.0.0.1:" + std::to_string(relay.port())).c_str(), 1);
  ::unsetenv("LORAM_AGENT");
  ::setenv("ORVANEL_DATA_DIR", (tmp.path() / "Orvanel").c_str(), 1);
  OrvanelData data;
  OrvanelData::RemoteServices services;
  std::mutex lock;
  std::condition_variable cv;
  std::optional<remote::RemoteMcpSettings> applied;
  services.apply = [&](const std::optional<fs::path>&, const remote::RemoteMcpSettings& s) {
    std::lock_guard guard(lock);
    if (s.enabled) applied = s;
    cv.notify_all();
  };
  services.claim = [](std::string_view slug, std::string_view secret) {
    return remote::claim_tunnel(remote::relay_base_url(), slug, secret);
  };
  services.view = [] { return remote::RemoteMcpView{}; };
  data.set_remote_services(services);
  testing_support::load_from(data, tmp.path());
  data.call("dispatchAction", {std::string("claim_remote_mcp_subdomain"), std::string("Team-Notes")});
  {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return applied.has_value(); });
  }
  ::unsetenv("ORVANEL_RELAY_URL");
  EXPECT_TRUE(request.starts_with("POST /api/tunnels/claim HTTP/1.1\r\n")) << request;
  EXPECT_TRUE(request.ends_with("{\"secret\":\"\",\"slug\":\"team-notes\"}")) << request;
  EXPECT_EQ(applied->tunnel_slug, "team-notes");
  EXPECT_EQ(applied->tunnel_secret, "fresh");
  EXPECT_FALSE(applied->access_code.empty());
}

}  // namespace
}  // namespace orvanel::store
