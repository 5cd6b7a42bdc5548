// The in-process remote endpoint: the settings start, keep, reconfigure and
// stop one server and one tunnel; releasing a subdomain; stopping one
// client's access.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "orvanel/data/remote/remote_control.h"
#include "orvanel/data/remote/tunnel_claim.h"
#include "orvanel/data/remote/tests/relay_test_support.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::remote {
namespace {

namespace fs = std::filesystem;

// A loopback port nobody listens on now.
std::uint16_t free_port() {
  int port = 0;
  int fd = testing::loopback_listener(port, 1);
  ::close(fd);
  return static_cast<std::uint16_t>(port);
}

// Settings that turn the server on at `port`, the rest as they come.
RemoteMcpSettings enabled_on(std::uint16_t port) {
  RemoteMcpSettings s;
  s.enabled = true;
  s.port = port;
  return s;
}

struct RelayUnreachable {
  RelayUnreachable() { ::setenv("ORVANEL_RELAY_URL", "http://127.0.0.1:9", 1); }
  ~RelayUnreachable() { ::unsetenv("ORVANEL_RELAY_URL"); }
};

TEST(RemoteControl, PublicOrigin) {
  RemoteMcpSettings s;
  s.public_url = " https://notes.example.com/mcp/ ";
  EXPECT_EQ(remote_public_origin(s), "https://notes.example.com");
  s.tunnel_slug = "My-Notes";
  EXPECT_EQ(remote_public_origin(s), "https://my-notes." + std::string(kRelayPublicDomain));
  s.use_custom_url = true;
  EXPECT_EQ(remote_public_origin(s), "https://notes.example.com");
}

TEST(RemoteControl, StartKeepReconfigureRestartStop) {
  RelayUnreachable relay;
  orvanel::testing::TempDir data;
  RemoteMcpController c;
  RemoteMcpSettings s = enabled_on(free_port());
  s.access_code = "code-1";
  s.public_url = "https://a.example.com";
  c.apply(data.path(), s);
  RemoteMcpView v = c.view();
  ASSERT_TRUE(v.server_running) << v.last_error;
  EXPECT_EQ(v.address, "127.0.0.1:" + std::to_string(s.port));
  EXPECT_EQ(v.port, s.port);
  EXPECT_EQ(v.tunnel.state, "stopped");
  SharedState first = c.active_state();

  // Same settings: untouched. A new code or address: same server, new values.
  c.apply(data.path(), s);
  EXPECT_EQ(c.active_state(), first);
  s.access_code = "code-2";
  s.public_url = "https://b.example.com/mcp";
  c.apply(data.path(), s);
  EXPECT_EQ(c.active_state(), first);
  {
    std::lock_guard guard(first->mutex);
    EXPECT_EQ(first->state.access_code, "code-2");
    EXPECT_EQ(first->state.public_origin, "https://b.example.com");
  }

  // A claimed subdomain starts the tunnel; custom URL stops it.
  s.tunnel_slug = "notes";
  s.tunnel_secret = "secret";
  c.apply(data.path(), s);
  EXPECT_NE(c.view().tunnel.state, "stopped");
  EXPECT_EQ(c.view().tunnel.public_url, "https://notes." + std::string(kRelayPublicDomain));
  s.use_custom_url = true;
  c.apply(data.path(), s);
  EXPECT_EQ(c.view().tunnel.state, "stopped");
  EXPECT_EQ(c.view().public_origin, "https://b.example.com");

  // Another port: a new server.
  s.port = free_port();
  c.apply(data.path(), s);
  EXPECT_NE(c.active_state(), first);
  EXPECT_EQ(c.view().port, s.port);

  s.enabled = false;
  c.apply(data.path(), s);
  v = c.view();
  EXPECT_FALSE(v.server_running);
  EXPECT_FALSE(v.has_state);
  EXPECT_EQ(v.port, 0);
  EXPECT_EQ(v.last_error, "");
}

TEST(RemoteControl, PortInUseLeavesAStandbyStateForTheTunnel) {
  RelayUnreachable relay;
  orvanel::testing::TempDir data;
  int port = 0;
  int busy = testing::loopback_listener(port, 1);
  RemoteMcpController c;
  RemoteMcpSettings s = enabled_on(static_cast<std::uint16_t>(port));
  s.tunnel_slug = "notes";
  s.tunnel_secret = "secret";
  c.apply(data.path(), s);
  RemoteMcpView v = c.view();
  EXPECT_FALSE(v.server_running);
  EXPECT_EQ(v.port, 0);
  EXPECT_TRUE(v.last_error.starts_with("Failed to bind 127.0.0.1:" + std::to_string(port) + ": ")) << v.last_error;
  EXPECT_TRUE(v.has_state);
  EXPECT_NE(v.tunnel.state, "stopped");
  ::close(busy);
  // The next call tries again.
  c.apply(data.path(), s);
  EXPECT_TRUE(c.view().server_running) << c.view().last_error;
  EXPECT_EQ(c.view().last_error, "");
  s.enabled = false;
  c.apply(data.path(), s);
}

TEST(RemoteControl, AutomationOpensNoPort) {
  ::setenv("LORAM_AGENT", "1", 1);
  RemoteMcpSettings s = enabled_on(free_port());
  apply_remote_mcp_settings(std::nullopt, s);
  ::unsetenv("LORAM_AGENT");
  EXPECT_FALSE(remote_mcp_controller().view().server_running);
}

TEST(ReleaseSubdomain, RequestAndAnswers) {
  EXPECT_TRUE(release_subdomain("http://127.0.0.1:9", "", "secret"));
  EXPECT_TRUE(release_subdomain("http://127.0.0.1:9", "notes", "  "));
  struct Case {
    std::string status;
    std::string result;
  };
  const Case cases[] = {{"204 No Content", ""}, {"404 Not Found", ""},
                        {"500 Server Error", "Failed releasing subdomain my-notes (HTTP 500)"}};
  for (const Case& c : cases) {
    std::string request;
    testing::OneShotServer server([&](int fd) {
      request = testing::recv_until(fd, "\r\n\r\n");
      testing::send_bytes(fd, "HTTP/1.1 " + c.status + "\r\nContent-Length: 2\r\n\r\n{}");
    });
    auto r = release_subdomain("http://127.0.0.1:" + std::to_string(server.port()) + "//", "My-Notes", " sec ");
    EXPECT_EQ(r ? "" : r.error(), c.result);
    EXPECT_TRUE(request.starts_with("DELETE /api/tunnels/my-notes HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nAuthorization: Bearer sec\r\n"), std::string::npos) << request;
  }
  EXPECT_EQ(release_subdomain("http://127.0.0.1:9", "notes", "a\r\nX: y").error(), "Invalid token.");
}

TEST(RevokeClient, OnDiskWhenTheServerIsOffAndTwiceIsGone) {
  orvanel::testing::TempDir data;
  OAuthDiskState g;
  g.clients["c1"] = RegisteredClient{"c1", "One", {}, "none", std::nullopt, 1};
  g.clients["c2"] = RegisteredClient{"c2", "Two", {}, "none", std::nullopt, 1};
  g.tokens.push_back(IssuedToken{"a", "r", "c1", "One", "mcp", std::nullopt, 1, 4102444800, 4102444800});
  g.tokens.push_back(IssuedToken{"b", "s", "c2", "Two", "mcp", std::nullopt, 1, 4102444800, 4102444800});
  g.tokens.push_back(IssuedToken{"c", "t", "c1", "One", "mcp", std::nullopt, 1, 4102444800, 4102444800});
  std::ofstream(data.path() / kOAuthFileName) << *serialize_grants(g);
  RemoteMcpController off;
  EXPECT_EQ(revoke_remote_client(off, "c1", std::nullopt).error(), "Access settings unavailable.");
  ASSERT_TRUE(revoke_remote_client(off, "c1", data.path()));
  ServerState after = ServerState::load(data.path(), "", "");
  EXPECT_EQ(after.grants.clients.size(), 1u);
  EXPECT_TRUE(after.grants.clients.contains("c2"));
  ASSERT_EQ(after.grants.tokens.size(), 1u);
  EXPECT_EQ(after.grants.tokens[0].client_id, "c2");
  EXPECT_EQ(revoke_remote_client(off, "c1", data.path()).error(), "This client is no longer connected.");
}

TEST(RevokeClient, RunningServerAndRevokingAllGrants) {
  RelayUnreachable relay;
  orvanel::testing::TempDir data;
  RemoteMcpController c;
  RemoteMcpSettings s = enabled_on(free_port());
  c.apply(data.path(), s);
  SharedState state = c.active_state();
  ASSERT_TRUE(state);
  {
    std::lock_guard guard(state->mutex);
    state->state.grants.clients["c1"] = RegisteredClient{"c1", "One", {}, "none", std::nullopt, 1};
    state->state.grants.tokens.push_back(IssuedToken{"a", "r", "c1", "One", "mcp", std::nullopt, 1, 4102444800, 4102444800});
    state->state.pending_codes["x"] = PendingAuthCode{};
  }
  c.revoke_grants();
  {
    std::lock_guard guard(state->mutex);
    EXPECT_TRUE(state->state.grants.tokens.empty());
    EXPECT_TRUE(state->state.pending_codes.empty());
    EXPECT_EQ(state->state.grants.clients.size(), 1u);
  }
  ASSERT_TRUE(revoke_remote_client(c, "c1", std::nullopt));
  EXPECT_TRUE(c.view().grants.clients.empty());
  EXPECT_TRUE(ServerState::load(data.path(), "", "").grants.clients.empty());
  s.enabled = false;
  c.apply(data.path(), s);
}

}  // namespace
}  // namespace orvanel::remote
