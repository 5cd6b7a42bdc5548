#include "orvanel/data/remote/relay_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "base/scope.h"
#include "orvanel/data/remote/relay_transport_testing.h"
#include "net/websocket/frame.h"
#include "orvanel/data/remote/relay_websocket.h"
#include "orvanel/data/remote/tests/relay_test_support.h"
#include "orvanel/data/remote/tests/remote_test_support.h"

namespace orvanel::remote {
namespace {

using testing::OneShotServer;
using testing::recv_until;
using testing::send_bytes;
using testing::server_frame;

TEST(RelayTransport, ParseUrl) {
  struct Case {
    const char* url;
    std::string host;
    int port;
    std::string path;
    bool tls;
  };
  const Case ok[] = {
      {"https://relay.example", "relay.example", 443, "/", true},
      {"ws://h:8080/a/b?x=1", "h", 8080, "/a/b?x=1", false},
      {"wss://h/p", "h", 443, "/p", true},
      {"http://h:abc/", "h:abc", 80, "/", false},
      {"http://[::1]:9/", "[::1]", 9, "/", false},
  };
  for (const auto& c : ok) {
    auto r = parse_url(c.url);
    ASSERT_TRUE(r.has_value()) << c.url;
    EXPECT_EQ(*r, (ParsedUrl{c.host, static_cast<std::uint16_t>(c.port), c.path, c.tls})) << c.url;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"HTTPS://h", "Unsupported URL scheme: HTTPS://h"},
      {"ftp://h", "Unsupported URL scheme: ftp://h"},
      {"http://h:/", "Invalid port in URL: http://h:/"},
      {"http://h:65536", "Invalid port in URL: http://h:65536"},
      {"https:///x", "Missing host in URL: https:///x"},
      {"https://:80", "Missing host in URL: https://:80"},
  };
  for (const auto& [url, message] : bad)
    EXPECT_EQ(parse_url(url).error(), message);
}

TEST(RelayTransport, DecodeChunked) {
  EXPECT_EQ(decode_chunked("4\r\nabcd\r\n5;x=y\r\nefghi\r\n0\r\n\r\n"), "abcdefghi");
  EXPECT_EQ(decode_chunked("4\r\nabcd\r\n5\r\nef"), "abcd");
  EXPECT_EQ(decode_chunked("zz\r\nabcd\r\n"), "");
  EXPECT_EQ(decode_chunked("+2\r\nab\r\n"), "ab");
}

TEST(RelayTransport, PlainConnectionsOnlyToLoopback) {
  auto r = TransportStream::connect("relay.example.invalid", 80, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("loopback"), std::string::npos) << r.error();
  EXPECT_TRUE(is_loopback_host("localhost"));
  EXPECT_TRUE(is_loopback_host("127.0.0.9"));
  EXPECT_TRUE(is_loopback_host("[::1]"));
  EXPECT_FALSE(is_loopback_host("10.0.0.1"));
  EXPECT_FALSE(is_loopback_host("localhost.example"));
}

TEST(RelayTransport, HttpRequestHeadAndResponses) {
  std::string seen;
  int port = 0;
  {
    OneShotServer server([&](int fd) {
      seen = recv_until(fd, "\r\n\r\n");
      seen += recv_until(fd, "}");
      send_bytes(fd,
                 "HTTP/1.1 201 Created\r\nTransfer-Encoding: gzip, CHUNKED\r\n\r\n"
                 "3\r\n{\"a\r\n4\r\n\":1}\r\n0\r\n\r\n");
    });
    port = server.port();
    std::string body = R"({"slug":"x"})";
    auto r = http_raw_request(
        "POST", "http://127.0.0.1:" + std::to_string(server.port()) + "/api?q", &body);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->status, 201);
    EXPECT_EQ(r->body, R"({"a":1})");
  }
  EXPECT_EQ(
      seen.substr(0, seen.find("\r\n\r\n") + 4),
      "POST /api?q HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
          "\r\nUser-Agent: TM-Orvanel/1.0\r\nAccept: application/json\r\n"
          "Connection: close\r\nContent-Type: application/json\r\nContent-Length: 12\r\n\r\n");
  {
    OneShotServer server([&](int fd) {
      recv_until(fd, "\r\n\r\n");
      send_bytes(fd, "HTTP/1.1 abc\r\n\r\nplain");
    });
    auto r = http_raw_request("GET", "http://127.0.0.1:" + std::to_string(server.port()), nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->body, "plain");
  }
  {
    OneShotServer server([&](int fd) { recv_until(fd, "\r\n\r\n"); });
    auto r = http_raw_request("GET", "http://127.0.0.1:" + std::to_string(server.port()), nullptr);
    EXPECT_EQ(r.error(), "Malformed HTTP response from Orvanel relay");
  }
}

// Serves one TLS connection that answers any request with a fixed response.
void serve_tls(int fd, SSL_CTX* ctx) {
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    char buf[4096];
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos) {
      int r = SSL_read(ssl, buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, static_cast<std::size_t>(r));
    }
    std::string answer = "HTTP/1.1 200 OK\r\n\r\n{\"ok\":true}";
    SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

TEST(RelayTransport, TlsVerifiesChainAndName) {
  testing::TestPki pki;
  SSL_CTX* ctx = pki.server_context();
  auto url = [](int port, const char* host) {
    return "https://" + std::string(host) + ":" + std::to_string(port) + "/";
  };
  {
    // Not trusted: the system bundle does not know the test CA.
    testing_hooks::set_extra_relay_trust_anchor("");
    OneShotServer server([&](int fd) { serve_tls(fd, ctx); });
    auto r = http_raw_request("GET", url(server.port(), "127.0.0.1"), nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("Failed sending relay request: ")) << r.error();
    EXPECT_NE(r.error().find("certificate verify failed"), std::string::npos) << r.error();
  }
  testing_hooks::set_extra_relay_trust_anchor(pki.ca_pem());
  {
    OneShotServer server([&](int fd) { serve_tls(fd, ctx); });
    auto r = http_raw_request("GET", url(server.port(), "127.0.0.1"), nullptr);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"({"ok":true})");
  }
  {
    // Trusted chain, wrong name: the certificate names 127.0.0.1 only.
    OneShotServer server([&](int fd) { serve_tls(fd, ctx); });
    auto r = http_raw_request("GET", url(server.port(), "localhost"), nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("certificate verify failed"), std::string::npos) << r.error();
  }
  testing_hooks::set_extra_relay_trust_anchor("");
  SSL_CTX_free(ctx);
}

TEST(RelayTransport, TlsWriteToAClosedPeerIsAnErrorNotASignal) {
  testing::TestPki pki;
  SSL_CTX* ctx = pki.server_context();
  testing_hooks::set_extra_relay_trust_anchor(pki.ca_pem());
  std::atomic<bool> closed{false};
  {
    OneShotServer server([&](int fd) {
      SSL* ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      SSL_accept(ssl);
      SSL_free(ssl);
      ::shutdown(fd, SHUT_RDWR);
      closed = true;
    });
    auto stream =
        TransportStream::connect("127.0.0.1", static_cast<std::uint16_t>(server.port()), true);
    ASSERT_TRUE(stream.has_value());
    ASSERT_TRUE(stream->write_all("x").has_value());  // runs the handshake
    ASSERT_TRUE(testing::wait_for([&] { return closed.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i)
      failed = !stream->write_all(std::string(4096, 'x'));
    EXPECT_TRUE(failed);
  }
  testing_hooks::set_extra_relay_trust_anchor("");
  SSL_CTX_free(ctx);
}

PrefixedStream connect_to(int port, std::string prefix = "") {
  auto stream = TransportStream::connect("127.0.0.1", static_cast<std::uint16_t>(port), false);
  EXPECT_TRUE(stream.has_value());
  return PrefixedStream{std::move(prefix), 0, std::move(*stream)};
}

TEST(RelayTransport, ReadFullyServesPrefixAndBoundsStalls) {
  // The server keeps the connection open, silent, until the stalled read has
  // returned: only the stall limit can end that read.
  std::promise<void> read_returned;
  std::shared_future<void> returned = read_returned.get_future().share();
  OneShotServer server([returned](int fd) {
    send_bytes(fd, "c");
    returned.wait();
  });
  // Released on every path, so the server's thread ends even when a check
  // below stops the test early.
  base::ScopeExit release([&] { read_returned.set_value(); });
  PrefixedStream s = connect_to(server.port(), "ab");
  s.inner.set_read_timeout_ms(100);
  char buf[3];
  auto r = read_fully_or_timeout(s, buf, 2, true);
  ASSERT_TRUE(r.has_value() && *r);
  EXPECT_EQ(std::string(buf, 2), "ab");
  // One byte arrives, the second never does: the stall limit ends the wait.
  auto stalled = read_fully_or_timeout(s, buf, 2, true, 300);
  read_returned.set_value();
  release.release();
  EXPECT_FALSE(stalled.has_value());
}

TEST(RelayWebSocket, WritesMaskedFramesInEachLengthForm) {
  std::string got;
  {
    OneShotServer server([&](int fd) {
      std::size_t want = (2 + 4 + 125) + (4 + 4 + 126) + (10 + 4 + 65536);
      char buf[65536];
      while (got.size() < want) {
        ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        got.append(buf, static_cast<std::size_t>(r));
      }
    });
    PrefixedStream s = connect_to(server.port());
    ASSERT_TRUE(ws_write_frame(s, 1, std::string(125, 'a')).has_value());
    ASSERT_TRUE(ws_write_frame(s, 1, std::string(126, 'b')).has_value());
    ASSERT_TRUE(ws_write_frame(s, 2, std::string(65536, 'c')).has_value());
  }
  ASSERT_EQ(got.size(), 131u + 134u + 65550u);
  EXPECT_EQ(static_cast<unsigned char>(got[0]), 0x81);
  EXPECT_EQ(static_cast<unsigned char>(got[1]), 0x80 | 125);
  EXPECT_EQ(static_cast<unsigned char>(got[131 + 1]), 0x80 | 126);
  EXPECT_EQ(static_cast<unsigned char>(got[131 + 2]), 0);
  EXPECT_EQ(static_cast<unsigned char>(got[131 + 3]), 126);
  std::size_t third = 131 + 134;
  EXPECT_EQ(static_cast<unsigned char>(got[third]), 0x82);
  EXPECT_EQ(static_cast<unsigned char>(got[third + 1]), 0x80 | 127);
  EXPECT_EQ(got.substr(third + 2, 8), std::string("\0\0\0\0\0\1\0\0", 8));
  // Unmask the first payload with its key.
  std::string key = got.substr(2, 4);
  for (std::size_t i = 0; i < 125; ++i)
    EXPECT_EQ(static_cast<char>(got[6 + i] ^ key[i % 4]), 'a');
  EXPECT_NE(got.substr(2, 4), got.substr(131 + 4, 4));  // a fresh key per frame
}

TEST(RelayWebSocket, ReadsFragmentedMessagesAndAnswersPings) {
  std::string answered;
  {
    OneShotServer server([&](int fd) {
      // Ping in the middle of a three-frame text message, then a close.
      send_bytes(fd, server_frame(0x01, "{\"ty") + server_frame(0x89, "hi") +
                         server_frame(0x00, "pe\":") + server_frame(0x80, "1}") +
                         server_frame(0x88, ""));
      char buf[256];
      for (int i = 0; i < 20 && answered.size() < 16; ++i) {
        ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        answered.append(buf, static_cast<std::size_t>(r));
      }
    });
    PrefixedStream s = connect_to(server.port());
    s.inner.set_read_timeout_ms(200);
    auto m = ws_read_message(s, 2000);
    ASSERT_TRUE(std::holds_alternative<WsMessage>(m));
    EXPECT_EQ(std::get<WsMessage>(m).opcode, 1);
    EXPECT_EQ(std::get<WsMessage>(m).payload, "{\"type\":1}");
    EXPECT_TRUE(std::holds_alternative<WsClosed>(ws_read_message(s, 2000)));
  }
  // A masked pong with "hi", then a masked close.
  ASSERT_GE(answered.size(), 8u);
  EXPECT_EQ(static_cast<unsigned char>(answered[0]), 0x8A);
  EXPECT_EQ(static_cast<unsigned char>(answered[1]), 0x82);
  EXPECT_EQ(static_cast<char>(answered[6] ^ answered[2]), 'h');
  EXPECT_EQ(static_cast<unsigned char>(answered[8]), 0x88);
}

TEST(RelayWebSocket, RefusesOversizedMessagesAndIdlesQuietly) {
  OneShotServer server([&](int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    send_bytes(fd, testing::oversized_frame_head(kWebSocketMessageLimit));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  PrefixedStream s = connect_to(server.port());
  s.inner.set_read_timeout_ms(100);
  EXPECT_TRUE(std::holds_alternative<WsIdle>(ws_read_message(s, 1000)));
  WsReadResult r = WsIdle{};
  for (int i = 0; i < 20 && std::holds_alternative<WsIdle>(r); ++i)
    r = ws_read_message(s, 1000);
  ASSERT_TRUE(std::holds_alternative<WsFailure>(r));
  EXPECT_EQ(std::get<WsFailure>(r).message, "WebSocket payload exceeded safety limit");
}

// Frames the tunnel never agreed to (extension bits, reserved opcodes, a
// fragmented control frame) fail the read instead of passing as data.
TEST(RelayWebSocket, RefusesMalformedFrames) {
  for (std::string frame : {std::string("\xc1\x02hi", 4), std::string("\x83\x02hi", 4),
                            std::string("\x09\x02hi", 4)}) {
    OneShotServer server([&](int fd) {
      send_bytes(fd, frame);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    PrefixedStream s = connect_to(server.port());
    s.inner.set_read_timeout_ms(1000);
    WsReadResult r = ws_read_message(s, 1000);
    ASSERT_TRUE(std::holds_alternative<WsFailure>(r)) << ::testing::PrintToString(frame);
    EXPECT_EQ(std::get<WsFailure>(r).message, "WebSocket frame malformed");
  }
}

TEST(RelayWebSocket, UpgradeAnswerNeedsTheRightAccept) {
  std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  EXPECT_EQ(websocket::accept_for(key), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_TRUE(check_upgrade_answer("HTTP/1.1 101 Switching Protocols\r\nsec-websocket-accept:  "
                                   "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=",
                                   key)
                  .has_value());
  EXPECT_FALSE(
      check_upgrade_answer("HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: x", key)
          .has_value());
  EXPECT_FALSE(check_upgrade_answer("HTTP/1.1 101 Switching Protocols", key).has_value());
  EXPECT_EQ(check_upgrade_answer("HTTP/1.1 401 Unauthorized", key).error(),
            "Tunnel upgrade rejected (HTTP 401)");
  EXPECT_EQ(check_upgrade_answer("garbage", key).error(), "Tunnel upgrade rejected (HTTP 0)");
  EXPECT_EQ(websocket_upgrade_request("r.example", key, "sec"),
            "GET /_orvanel/tunnel HTTP/1.1\r\nHost: r.example\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\nX-Orvanel-Tunnel-Secret: sec\r\n"
            "User-Agent: TM-Orvanel/1.0\r\n\r\n");
}

}  // namespace
}  // namespace orvanel::remote
