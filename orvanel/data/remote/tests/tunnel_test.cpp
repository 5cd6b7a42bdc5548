// The relay claim and the tunnel client against a scripted relay in this
// process: each accepted connection is served by the next script.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "orvanel/data/json/json.h"
#include "orvanel/data/remote/relay_transport_testing.h"
#include "net/websocket/frame.h"
#include "orvanel/data/remote/relay_websocket.h"
#include "orvanel/data/remote/tests/relay_test_support.h"
#include "orvanel/data/remote/tests/remote_test_support.h"
#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/remote/tunnel_claim.h"
#include "orvanel/data/remote/tunnel_client.h"

namespace orvanel::remote {
namespace {

using testing::recv_until;
using testing::send_bytes;
using testing::server_frame;

// A relay on loopback that serves connections with scripts, in order.
class ScriptedRelay {
 public:
  using Script = std::function<void(int fd)>;
  explicit ScriptedRelay(std::vector<Script> scripts) : scripts_(scripts.begin(), scripts.end()) {
    listener_ = testing::loopback_listener(port_, 8);
    thread_ = std::thread([this] {
      while (!scripts_.empty()) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        Script script = std::move(scripts_.front());
        scripts_.pop_front();
        script(fd);
        ::close(fd);
        ++served_;
      }
    });
  }
  ~ScriptedRelay() {
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int served() const { return served_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::deque<Script> scripts_;
  std::atomic<int> served_{0};
  std::thread thread_;
};

// Reads the upgrade request; returns it.
std::string read_upgrade(int fd) {
  return recv_until(fd, "\r\n\r\n");
}

std::string accept_answer(const std::string& request) {
  auto at = request.find("Sec-WebSocket-Key: ") + 19;
  std::string key = request.substr(at, request.find("\r\n", at) - at);
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         websocket::accept_for(key) + "\r\n\r\n";
}

// Reads one masked client frame; its payload, or nothing at end.
std::optional<std::pair<int, std::string>> client_frame(int fd) {
  unsigned char h[2];
  if (::recv(fd, h, 2, MSG_WAITALL) != 2) return std::nullopt;
  std::size_t len = h[1] & 0x7F;
  if (len == 126) {
    unsigned char e[2];
    ::recv(fd, e, 2, MSG_WAITALL);
    len = static_cast<std::size_t>(e[0]) << 8 | e[1];
  } else if (len == 127) {
    unsigned char e[8];
    ::recv(fd, e, 8, MSG_WAITALL);
    len = 0;
    for (unsigned char b : e)
      len = len << 8 | b;
  }
  unsigned char mask[4];
  ::recv(fd, mask, 4, MSG_WAITALL);
  std::string payload(len, '\0');
  if (len && ::recv(fd, payload.data(), len, MSG_WAITALL) != static_cast<ssize_t>(len))
    return std::nullopt;
  for (std::size_t i = 0; i < len; ++i)
    payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
  return std::make_pair(h[0] & 0x0F, payload);
}

// The next text frame from the client, skipping pongs and pings.
std::optional<json::Value> client_message(int fd) {
  for (int i = 0; i < 20; ++i) {
    auto f = client_frame(fd);
    if (!f) return std::nullopt;
    if (f->first == 1) return json::parse(f->second).value_or(json::Value());
  }
  return std::nullopt;
}

TunnelTimings fast() {
  TunnelTimings t;
  t.read_poll_ms = 50;
  t.idle_probe_ms = 300;
  t.probe_timeout_ms = 400;
  t.after_connected_ms = 50;
  t.refused_pause_ms = 200;
  t.backoff_start_ms = 50;
  t.backoff_max_ms = 200;
  t.pause_step_ms = 10;
  return t;
}

class TunnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_shared<SharedServerState>();
    state_->state = ServerState::load(dir_.path(), "https://pub.example", "CODE");
  }
  // Stops the tunnel and waits for its thread to end.
  void stop(std::optional<TunnelHandle>& handle) {
    auto shared = handle->shared();
    handle.reset();
    ASSERT_TRUE(testing::wait_for([&] { return shared->finished.load(); }, 5000));
    EXPECT_EQ(shared->status.state, "stopped");
  }
  testing::TempDir dir_;
  SharedState state_;
};

TEST_F(TunnelTest, AnswersRequestsAndPingsArrivingWithTheUpgrade) {
  std::optional<json::Value> answer;
  std::string upgrade;
  std::pair<int, std::string> pong;
  {
    ScriptedRelay relay({[&](int fd) {
      upgrade = read_upgrade(fd);
      std::string req = R"({"type":"req","id":"r1","method":"GET","path":"/health?x=1",)"
                        R"("headers":[["Host","h"],5,["X"]],"body_b64":"bm90IGpzb24="})";
      // The 101 answer, a ping and a request split in two frames with a
      // ping between them, all in one write.
      send_bytes(fd, accept_answer(upgrade) + server_frame(0x89, "p1") +
                         server_frame(0x01, req.substr(0, 10)) + server_frame(0x89, "p2") +
                         server_frame(0x80, req.substr(10)));
      auto first = client_frame(fd);
      if (first) pong = *first;
      answer = client_message(fd);
      send_bytes(fd, server_frame(0x88, ""));
    }});
    std::optional<TunnelHandle> tunnel =
        TunnelHandle::start(relay.url(), "my-slug", "s3cret", state_, fast());
    EXPECT_EQ(tunnel->status().public_url, "https://my-slug.relay.orvanel.invalid");
    ASSERT_TRUE(testing::wait_for([&] { return relay.served() == 1; }, 5000));
    stop(tunnel);
  }
  EXPECT_TRUE(upgrade.starts_with("GET /_orvanel/tunnel HTTP/1.1\r\nHost: 127.0.0.1:"));
  EXPECT_NE(upgrade.find("\r\nX-Orvanel-Tunnel-Secret: s3cret\r\n"), std::string::npos);
  EXPECT_EQ(pong, (std::pair<int, std::string>{10, "p1"}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->find("type")->as_string(), "res");
  EXPECT_EQ(answer->find("id")->as_string(), "r1");
  EXPECT_EQ(*answer->find("status")->number(), 200);
  EXPECT_FALSE(answer->find("sse")->as_bool());
  std::string body;
  ASSERT_TRUE(base64_decode_strict(answer->find("body_b64")->as_string(), body));
  EXPECT_EQ(body, R"({"ok":true,"server":"orvanel","version":"0.1.0"})");
}

TEST_F(TunnelTest, RefusedAndForgedUpgradesAreReported) {
  ScriptedRelay relay({
      [](int fd) {
        read_upgrade(fd);
        send_bytes(fd, "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
      },
      [](int fd) {
        read_upgrade(fd);
        // A 101 that does not prove it read the key.
        send_bytes(fd, "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: forged\r\n\r\n");
      },
      [](int fd) {
        read_upgrade(fd);
        send_bytes(fd, "HTTP/1.1 500 Oops\r\n\r\n");
      },
  });
  std::optional<TunnelHandle> tunnel = TunnelHandle::start(relay.url(), "abc", "s", state_, fast());
  ASSERT_TRUE(testing::wait_for([&] { return tunnel->status().state == "error"; }));
  EXPECT_EQ(tunnel->status().message, "Tunnel upgrade rejected (HTTP 401)");
  ASSERT_TRUE(testing::wait_for([&] {
    return tunnel->status().message == "Tunnel upgrade answer has no valid Sec-WebSocket-Accept";
  }));
  EXPECT_EQ(tunnel->status().state, "reconnecting");
  ASSERT_TRUE(testing::wait_for(
      [&] { return tunnel->status().message == "Tunnel upgrade rejected (HTTP 500)"; }));
  stop(tunnel);
}

TEST_F(TunnelTest, StallInsideAFrameReconnects) {
  std::atomic<bool> second{false};
  std::atomic<bool> stall_seen{false};
  ScriptedRelay relay({
      [&](int fd) {
        send_bytes(fd, accept_answer(read_upgrade(fd)));
        // Half a frame header, then silence until the tunnel has given up,
        // so only its stall limit can end the wait.
        send_bytes(fd, "\x81");
        testing::wait_for([&] { return stall_seen.load(); });
      },
      [&](int fd) {
        send_bytes(fd, accept_answer(read_upgrade(fd)));
        second = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      },
  });
  std::optional<TunnelHandle> tunnel = TunnelHandle::start(relay.url(), "abc", "s", state_, fast());
  const bool gave_up = testing::wait_for(
      [&] { return tunnel->status().message.starts_with("WebSocket read error: "); });
  stall_seen = true;
  ASSERT_TRUE(gave_up);
  EXPECT_EQ(tunnel->status().state, "reconnecting");
  ASSERT_TRUE(testing::wait_for([&] { return second.load(); }, 5000));
  stop(tunnel);
}

TEST_F(TunnelTest, StopsWhileTheRelayKeepsPinging) {
  std::atomic<bool> released{false};
  ScriptedRelay relay({[&](int fd) {
    send_bytes(fd, accept_answer(read_upgrade(fd)));
    // Pings far more often than the tunnel's read time-out, until the test
    // has seen the tunnel stop (30 s at most).
    for (int i = 0; i < 1000 && !released; ++i) {
      send_bytes(fd, server_frame(0x89, "k"));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }});
  TunnelTimings t = fast();
  t.read_poll_ms = 200;
  t.idle_probe_ms = 60000;
  std::optional<TunnelHandle> tunnel = TunnelHandle::start(relay.url(), "abc", "s", state_, t);
  ASSERT_TRUE(testing::wait_for([&] { return tunnel->status().state == "connected"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto shared = tunnel->shared();
  tunnel.reset();
  EXPECT_TRUE(testing::wait_for([&] { return shared->finished.load(); }));
  released = true;
  ASSERT_TRUE(testing::wait_for([&] { return shared->finished.load(); }, 5000));
  EXPECT_EQ(shared->status.state, "stopped");
}

TEST_F(TunnelTest, HeartbeatProbesAndTimesOut) {
  std::string probe;
  std::atomic<bool> timed_out{false};
  ScriptedRelay relay({[&](int fd) {
    send_bytes(fd, accept_answer(read_upgrade(fd)));
    auto m = client_frame(fd);  // the idle probe
    if (m) probe = m->second;
    // Never answered, and the connection stays open until the tunnel gives up.
    testing::wait_for([&] { return timed_out.load(); });
  }});
  std::optional<TunnelHandle> tunnel = TunnelHandle::start(relay.url(), "abc", "s", state_, fast());
  const bool gave_up = testing::wait_for([&] {
    return tunnel->status().message == "Tunnel heartbeat timed out, reconnecting\u2026";
  });
  timed_out = true;
  ASSERT_TRUE(gave_up);
  EXPECT_EQ(probe, R"({"type":"ping"})");
  stop(tunnel);
}

TEST_F(TunnelTest, OversizedMessageEndsTheConnection) {
  ScriptedRelay relay({[&](int fd) {
    send_bytes(fd, accept_answer(read_upgrade(fd)));
    send_bytes(fd, testing::oversized_frame_head(kWebSocketMessageLimit));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }});
  std::optional<TunnelHandle> tunnel = TunnelHandle::start(relay.url(), "abc", "s", state_, fast());
  ASSERT_TRUE(testing::wait_for(
      [&] { return tunnel->status().message == "WebSocket payload exceeded safety limit"; }));
  stop(tunnel);
}

TEST_F(TunnelTest, UnparsableRelayUrlEndsInError) {
  std::optional<TunnelHandle> tunnel = TunnelHandle::start("ftp://x", "abc", "s", state_, fast());
  ASSERT_TRUE(testing::wait_for([&] { return tunnel->shared()->finished.load(); }));
  EXPECT_EQ(tunnel->status().state, "error");
  EXPECT_EQ(tunnel->status().message, "Unsupported URL scheme: ftp://x");
}

// Reads from a TLS connection until `marker` arrives.
std::string ssl_read_until(SSL* ssl, std::string_view marker) {
  std::string out;
  char c;
  while (out.find(marker) == std::string::npos && SSL_read(ssl, &c, 1) == 1)
    out += c;
  return out;
}

TEST_F(TunnelTest, WorksOverVerifiedTls) {
  testing::TestPki pki;
  SSL_CTX* ctx = pki.server_context();
  testing_hooks::set_extra_relay_trust_anchor(pki.ca_pem());
  std::string answer;
  {
    testing::OneShotServer relay([&](int fd) {
      SSL* ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        std::string upgrade = ssl_read_until(ssl, "\r\n\r\n");
        std::string head = accept_answer(upgrade);
        SSL_write(ssl, head.data(), static_cast<int>(head.size()));
        // Quiet for several read time-outs of the tunnel, then a request.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string req = server_frame(0x81, R"({"type":"req","id":"t1","path":"/health"})");
        SSL_write(ssl, req.data(), static_cast<int>(req.size()));
        unsigned char h[2];
        if (SSL_read(ssl, h, 2) == 2) {
          std::size_t len = h[1] & 0x7F;
          if (len == 126) {
            unsigned char e[2];
            SSL_read(ssl, e, 2);
            len = static_cast<std::size_t>(e[0]) << 8 | e[1];
          }
          unsigned char mask[4];
          SSL_read(ssl, mask, 4);
          std::string payload(len, '\0');
          std::size_t got = 0;
          while (got < len) {
            int r = SSL_read(ssl, payload.data() + got, static_cast<int>(len - got));
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
          }
          for (std::size_t i = 0; i < len; ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
          answer = payload;
        }
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
    });
    std::optional<TunnelHandle> tunnel = TunnelHandle::start(
        "https://127.0.0.1:" + std::to_string(relay.port()), "abc", "s", state_, fast());
    ASSERT_TRUE(testing::wait_for([&] { return !answer.empty(); }, 5000));
    stop(tunnel);
  }
  testing_hooks::set_extra_relay_trust_anchor("");
  SSL_CTX_free(ctx);
  auto parsed = json::parse(answer);
  ASSERT_TRUE(parsed) << answer;
  EXPECT_EQ(parsed->find("id")->as_string(), "t1");
  EXPECT_EQ(*parsed->find("status")->number(), 200);
}

TEST(TunnelClaim, SlugRules) {
  EXPECT_EQ(normalize_slug("  My-Notes "), "my-notes");
  EXPECT_EQ(normalize_slug("https://abc.relay.orvanel.invalid/mcp"), "abc");
  EXPECT_EQ(normalize_slug("http://host.example/x"), "host.example");
  EXPECT_EQ(normalize_slug("relay.orvanel.invalid"), "relay.orvanel.invalid");
  const std::pair<std::string, std::string> refused[] = {
      {"", "Subdomain cannot be empty."},
      {"   ", "Subdomain cannot be empty."},
      {"ab", "Subdomain must be 3 to 40 characters."},
      {std::string(41, 'a'), "Subdomain must be 3 to 40 characters."},
      {"-abc", "Subdomain must start and end with a letter or number."},
      {"abc-", "Subdomain must start and end with a letter or number."},
      {"a--b", "Use lowercase letters, numbers, and single hyphens only."},
      {"a_b", "Use lowercase letters, numbers, and single hyphens only."},
      {"www", "\"www\" is reserved."},
      {"Agents", "\"agents\" is reserved."},
  };
  for (const auto& [slug, message] : refused)
    EXPECT_EQ(validate_slug(slug).error(), message) << slug;
  EXPECT_EQ(validate_slug("ABC"), "abc");
  EXPECT_EQ(validate_slug(std::string(40, 'z')), std::string(40, 'z'));
}

TEST(TunnelClaim, RelayUrlFromEnvironment) {
  ::setenv("ORVANEL_RELAY_URL", "  http://127.0.0.1:9/base// ", 1);
  EXPECT_EQ(relay_base_url(), "http://127.0.0.1:9/base");
  ::setenv("ORVANEL_RELAY_URL", "   ", 1);
  EXPECT_EQ(relay_base_url(), kDefaultRelayBaseUrl);
  ::unsetenv("ORVANEL_RELAY_URL");
  EXPECT_EQ(relay_base_url(), kDefaultRelayBaseUrl);
}

TEST(TunnelClaim, ClaimAnswers) {
  struct Case {
    std::string answer;
    std::string result;  // slug on success, else the message
    bool ok;
  };
  const Case cases[] = {
      {"HTTP/1.1 201 Created\r\n\r\n{\"slug\":\"abc\",\"tunnel_secret\":\"t\"}", "abc", true},
      {"HTTP/1.1 200 OK\r\n\r\n{\"slug\":\"abc\"}",
       "Relay returned an incomplete tunnel claim response.", false},
      {"HTTP/1.1 409 Conflict\r\n\r\n{\"message\":\"Taken\",\"error\":\"e\"}", "Taken", false},
      {"HTTP/1.1 409 Conflict\r\n\r\n{\"error\":\"slug_taken\"}", "slug_taken", false},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n<html>", "Could not claim Orvanel tunnel subdomain.",
       false},
  };
  for (const auto& c : cases) {
    std::string request;
    testing::OneShotServer server([&](int fd) {
      request = recv_until(fd, "\r\n\r\n");
      request += recv_until(fd, "}");
      send_bytes(fd, c.answer);
    });
    auto r =
        claim_tunnel("http://127.0.0.1:" + std::to_string(server.port()) + "/", " ABC ", "old");
    EXPECT_EQ(r.has_value(), c.ok) << c.answer;
    EXPECT_EQ(r ? r->slug : r.error(), c.result);
    EXPECT_TRUE(request.starts_with("POST /api/tunnels/claim HTTP/1.1\r\n")) << request;
    EXPECT_TRUE(request.ends_with("\r\n\r\n{\"secret\":\"old\",\"slug\":\"abc\"}")) << request;
  }
  EXPECT_EQ(claim_tunnel("http://127.0.0.1:9", "a", "").error(),
            "Subdomain must be 3 to 40 characters.");
}

}  // namespace
}  // namespace orvanel::remote
