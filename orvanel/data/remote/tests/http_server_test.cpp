#include "orvanel/data/remote/http_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/scope.h"
#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/tests/remote_test_support.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {
namespace {

using testing::body_of;
using testing::exchange;
using testing::status_of;

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    if (server_) {
      auto runtime = server_->runtime();
      server_.reset();
      testing::wait_for([&] { return !runtime->accept_running && runtime->connections == 0; });
    }
  }
  void start(ServerLimits limits) {
    TearDown();
    limits.io_timeout_ms = 2000;
    auto started =
        RemoteMcpServerHandle::start(dir_.path(), "127.0.0.1:0", "", "ORVANEL-TEST", limits);
    ASSERT_TRUE(started.has_value()) << started.error();
    server_.emplace(std::move(*started));
    port_ = testing::port_of(server_->bound_address());
  }
  std::string get(std::string_view request) { return exchange(port_, request); }

  testing::TempDir dir_;
  std::optional<RemoteMcpServerHandle> server_;
  int port_ = 0;
};

TEST_F(HttpServerTest, HealthAndResponseHead) {
  std::string r = get("get /health?x=1 HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(status_of(r), 200);
  EXPECT_EQ(body_of(r), R"({"ok":true,"server":"orvanel","version":"0.1.0"})");
  EXPECT_EQ(r.substr(0, r.find("\r\n\r\n") + 4),
            "HTTP/1.1 200 OK\r\nContent-Length: 48\r\nConnection: close\r\n"
            "Access-Control-Allow-Origin: *\r\n"
            "Access-Control-Allow-Methods: GET, POST, DELETE, OPTIONS\r\n"
            "Access-Control-Allow-Headers: Authorization, Content-Type, Accept, Mcp-Session-Id, "
            "Mcp-Protocol-Version, Last-Event-ID\r\n"
            "Access-Control-Expose-Headers: Mcp-Session-Id, WWW-Authenticate\r\n"
            "Content-Type: application/json; charset=utf-8\r\n\r\n");
}

TEST_F(HttpServerTest, RoutesAndNotFound) {
  struct Case {
    const char* request;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"OPTIONS /nowhere HTTP/1.1\r\n\r\n", 204, ""},
      {"PUT /mcp HTTP/1.1\r\n\r\n", 404, R"({"error":"not_found"})"},
      {"GET /unknown HTTP/1.1\r\n\r\n", 404, R"({"error":"not_found"})"},
      {"GET /.well-known/oauth-authorization-serverx HTTP/1.1\r\n\r\n", 404,
       R"({"error":"not_found"})"},
      {"GET\r\n\r\n", 401,  // no target: "/", the MCP endpoint
       R"({"error":"unauthorized","error_description":"Bearer token required"})"},
  };
  for (const auto& c : cases) {
    std::string r = get(c.request);
    EXPECT_EQ(status_of(r), c.status) << c.request;
    EXPECT_EQ(body_of(r), c.body) << c.request;
  }
  std::string options = get("OPTIONS / HTTP/1.1\r\n\r\n");
  EXPECT_NE(options.find("Content-Length: 0\r\n"), std::string::npos);
  EXPECT_EQ(options.find("\r\nContent-Type:"), std::string::npos);
}

TEST_F(HttpServerTest, NothingAnsweredForEmptyOrBlankRequests) {
  EXPECT_EQ(get(""), "");
  EXPECT_EQ(get("   \r\n"), "");
}

TEST_F(HttpServerTest, HeaderBudgetIsExact) {
  // Request line + one header line + final CRLF = exactly 32768 bytes.
  std::string line = "GET /health HTTP/1.1\r\n";
  std::string prefix = "X-Pad: ";
  std::size_t pad = kHttpHeaderBudget - line.size() - prefix.size() - 2 - 2;
  std::string exact = line + prefix + std::string(pad, 'a') + "\r\n\r\n";
  ASSERT_EQ(exact.size(), kHttpHeaderBudget);
  EXPECT_EQ(status_of(get(exact)), 200);
  std::string over = line + prefix + std::string(pad + 1, 'a') + "\r\n\r\n";
  std::string r = get(over);
  EXPECT_EQ(status_of(r), 400);
  EXPECT_EQ(body_of(r), R"({"error":"bad_request","error_description":"Headers too large"})");
}

TEST_F(HttpServerTest, HeaderBudgetIsEnforcedWhileReading) {
  // A header line that never ends must be refused once it passes the
  // budget, not buffered until the peer stops.
  int fd = testing::connect_loopback(port_);
  ASSERT_GE(fd, 0);
  testing::send_all(fd, "GET /health HTTP/1.1\r\nX-Long: " + std::string(40000, 'a'));
  std::string r = testing::read_until_close(fd, 1500);
  ::close(fd);
  EXPECT_EQ(status_of(r), 400);
  EXPECT_NE(r.find("Headers too large"), std::string::npos);
}

TEST_F(HttpServerTest, BodyLimitsAndChunkSizes) {
  EXPECT_NE(get("POST /x HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n").find("Body too large"),
            std::string::npos);
  std::string big(2097152, 'x');
  EXPECT_EQ(status_of(get("POST /x HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n" + big)), 404);
  std::string chunked = "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  EXPECT_NE(get(chunked + "200000\r\n" + std::string(0x200000, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n")
                .find("Body too large"),
            std::string::npos);
  for (const char* size : {"zz", "-1", "", "+"}) {
    std::string r = get(chunked + size + "\r\nabc\r\n0\r\n\r\n");
    EXPECT_NE(r.find("Invalid chunk size"), std::string::npos) << size;
  }
}

// The OAuth endpoints read their bodies before any credential is checked:
// they take small documents only, by length or in chunks.
TEST(HttpRequestReader, OAuthBodiesAreSmall) {
  auto read = [](std::string bytes) {
    BufferedReader reader(std::move(bytes));
    return read_http_request(reader);
  };
  struct Case {
    std::string path;
    std::size_t size;
    bool ok;
  };
  const Case cases[] = {
      {"/oauth/register", kOAuthBodyLimit, true},
      {"/oauth/register", kOAuthBodyLimit + 1, false},
      {"/oauth/token", kOAuthBodyLimit + 1, false},
      {"/oauth/authorize", kOAuthBodyLimit + 1, false},
      {"/mcp", kOAuthBodyLimit + 1, true},
      {"/mcp", kHttpBodyLimit, true},
  };
  for (const Case& c : cases) {
    std::string body(c.size, 'x');
    auto by_length =
        read("POST " + c.path + " HTTP/1.1\r\nContent-Length: " + std::to_string(c.size) +
             "\r\n\r\n" + body);
    EXPECT_EQ(std::holds_alternative<HttpRequest>(by_length), c.ok) << c.path << " " << c.size;
    if (!c.ok) {
      EXPECT_EQ(std::get<std::string>(by_length), "Body too large");
    }
    auto chunked = read("POST " + c.path + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        fmt::format("{:x}", c.size) + "\r\n" + body + "\r\n0\r\n\r\n");
    EXPECT_EQ(std::holds_alternative<HttpRequest>(chunked), c.ok) << c.path << " chunked";
  }
}

// A CR that does not end a line is refused, so that no value holding one can
// be echoed into a response head or split a line for another reader.
TEST(HttpRequestReader, BareCrIsRefused) {
  for (std::string head : {"POST /mcp HTTP/1.1\r\nMcp-Session-Id: abc\rSet-Cookie: x=1\r\n\r\n",
                           "POST /mcp HTTP/1.1\r\nX-A: 1\r\r\n\r\n", "GET /\rx HTTP/1.1\r\n\r\n"}) {
    BufferedReader reader(head);
    auto r = read_http_request(reader);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << head;
    EXPECT_EQ(std::get<std::string>(r), "Invalid header line: a CR not followed by LF");
  }
  // A line may still end in CR LF, or in LF alone.
  BufferedReader plain("GET / HTTP/1.1\nX-A: 1\r\n\n");
  EXPECT_TRUE(std::holds_alternative<HttpRequest>(read_http_request(plain)));
}

TEST_F(HttpServerTest, BareCrInAHeaderIsABadRequest) {
  std::string r = get("POST /mcp HTTP/1.1\r\nMcp-Session-Id: abc\rSet-Cookie: x=1\r\n\r\n");
  EXPECT_EQ(status_of(r), 400);
  EXPECT_EQ(r.find("Set-Cookie"), std::string::npos);
}

TEST(HttpResponse, UnsafeHeaderValuesAreNeverWritten) {
  std::string out;
  write_response(OutputSink::into(out), 200, "OK", "text/plain",
                 {{"Mcp-Session-Id", "abc\r\nSet-Cookie: x=1"},
                  {"X-Nul", std::string("a\0b", 3)},
                  {"X-Ok", "plain\tvalue"}},
                 "");
  EXPECT_EQ(out.find("Set-Cookie"), std::string::npos);
  EXPECT_EQ(out.find("X-Nul"), std::string::npos);
  EXPECT_NE(out.find("X-Ok: plain\tvalue\r\n"), std::string::npos);
}

TEST(HttpRequestReader, ParsesChunksHeadersAndTargets) {
  auto read = [](std::string bytes) {
    BufferedReader reader(std::move(bytes));
    return read_http_request(reader);
  };
  auto r = read(
      "post /mcp?a=b HTTP/1.1\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 3\r\n"
      "X-Dup: one\r\nx-dup:  two \r\nno colon here\r\n\r\n"
      "1a;ext=1\r\nabcdefghijklmnopqrstuvwxyz\r\n+2\r\n!!\r\n0\r\n\r\n");
  auto* req = std::get_if<HttpRequest>(&r);
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(req->method, "POST");
  EXPECT_EQ(req->path, "/mcp");
  EXPECT_EQ(req->query, "a=b");
  EXPECT_EQ(req->body, "abcdefghijklmnopqrstuvwxyz!!");
  EXPECT_EQ(req->header("X-DUP"), "two");
  EXPECT_EQ(req->headers.size(), 3u);

  auto letters = read("POST /x HTTP/1.1\r\nContent-Length: abc\r\n\r\nzzz");
  ASSERT_NE(std::get_if<HttpRequest>(&letters), nullptr);
  EXPECT_EQ(std::get<HttpRequest>(letters).body, "");

  auto short_body = read("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  ASSERT_NE(std::get_if<std::string>(&short_body), nullptr);
  EXPECT_TRUE(std::get<std::string>(short_body).starts_with("body read error: "));

  // A chunk size that would wrap the running total around is still too large.
  auto wrapping = read(
      "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "1\r\nx\r\nffffffffffffffff\r\nabc\r\n0\r\n\r\n");
  ASSERT_NE(std::get_if<std::string>(&wrapping), nullptr);
  EXPECT_EQ(std::get<std::string>(wrapping), "Body too large");

  auto bad_utf8 = read("GET /\xff HTTP/1.1\r\n\r\n");
  ASSERT_NE(std::get_if<std::string>(&bad_utf8), nullptr);
  EXPECT_TRUE(std::get<std::string>(bad_utf8).starts_with("read error: "));
}

TEST_F(HttpServerTest, ConnectionCapAnswersBusy) {
  ServerLimits limits;
  limits.max_connections = 2;
  start(limits);
  int a = testing::connect_loopback(port_);
  int b = testing::connect_loopback(port_);
  ASSERT_TRUE(testing::wait_for([&] { return server_->runtime()->connections == 2; }));
  std::string r = get("GET /health HTTP/1.1\r\n\r\n");
  EXPECT_EQ(status_of(r), 503);
  ::close(a);
  ::close(b);
  ASSERT_TRUE(testing::wait_for([&] { return server_->runtime()->connections == 0; }));
  EXPECT_EQ(status_of(get("GET /health HTTP/1.1\r\n\r\n")), 200);
}

// One peer address holds at most its share of the connections.
TEST_F(HttpServerTest, PerPeerCapAnswersBusy) {
  ServerLimits limits;
  limits.max_connections = 8;
  limits.max_connections_per_peer = 2;
  start(limits);
  int a = testing::connect_loopback(port_);
  int b = testing::connect_loopback(port_);
  ASSERT_TRUE(testing::wait_for([&] { return server_->runtime()->connections == 2; }));
  EXPECT_EQ(status_of(get("GET /health HTTP/1.1\r\n\r\n")), 503);
  ::close(a);
  ASSERT_TRUE(testing::wait_for([&] { return server_->runtime()->connections == 1; }));
  EXPECT_EQ(status_of(get("GET /health HTTP/1.1\r\n\r\n")), 200);
  ::close(b);
  ASSERT_TRUE(testing::wait_for([&] { return server_->runtime()->connections == 0; }));
  std::lock_guard lock(server_->runtime()->peers_mutex);
  EXPECT_TRUE(server_->runtime()->peers.empty());
}

// A peer sending its head a byte at a time, each byte well within the read
// time-out, is answered and dropped once the head's own deadline passes.
TEST_F(HttpServerTest, SlowHeadIsCutOffAtItsDeadline) {
  ServerLimits limits;
  limits.head_timeout_ms = 300;
  start(limits);  // reads time out after 2 s each
  int fd = testing::connect_loopback(port_);
  ASSERT_GE(fd, 0);
  std::string head = "GET /health HTTP/1.1\r\nX-Slow: " + std::string(200, 'x');
  std::string answer;
  bool closed = false;
  for (std::size_t i = 0; i < head.size() && !closed; ++i) {
    if (::send(fd, &head[i], 1, MSG_NOSIGNAL) != 1) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      answer = testing::read_until_close(fd);
      closed = true;
    }
  }
  ::close(fd);
  ASSERT_TRUE(closed) << "the whole head was sent without the server ending it";
  EXPECT_EQ(status_of(answer), 400);
  EXPECT_NE(answer.find("request head not received in time"), std::string::npos) << answer;
}

TEST_F(HttpServerTest, RefusedPeerThatTricklesDoesNotHoldTheAcceptThread) {
  ServerLimits limits;
  limits.max_connections = 1;
  start(limits);
  int held = testing::connect_loopback(port_);
  ASSERT_TRUE(testing::wait_for([&] { return server_->runtime()->connections == 1; }));
  // Over the cap: answered 503, then drained while it keeps sending a byte
  // every 50 ms until the test ends (a minute at most).
  int trickler = testing::connect_loopback(port_);
  // Wait for the refusal's status line, so the trickler is known to be the
  // refused one before the held connection goes away.
  std::string refusal;
  while (refusal.find("\r\n") == std::string::npos) {
    pollfd p{trickler, POLLIN, 0};
    char buf[256];
    ssize_t got = ::poll(&p, 1, 15000) > 0 ? ::recv(trickler, buf, sizeof buf, 0) : -1;
    if (got <= 0) break;
    refusal.append(buf, static_cast<std::size_t>(got));
  }
  ASSERT_EQ(status_of(refusal), 503) << refusal;
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int i = 0; i < 1200 && !done; ++i) {
      if (!testing::send_all(trickler, "x")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Stop and join the trickler on every path, a failed assertion included.
  base::ScopeExit stop([&] {
    done = true;
    trickle.join();
    ::close(trickler);
  });
  ::close(held);
  ASSERT_TRUE(testing::wait_for([&] { return server_->runtime()->connections == 0; }));
  // The next client is served while the trickle still goes on.
  EXPECT_EQ(status_of(testing::exchange(port_, "GET /health HTTP/1.1\r\n\r\n", 15000)), 200);
}

TEST_F(HttpServerTest, EventStreamsAreCapped) {
  ServerLimits limits;
  limits.max_event_streams = 1;
  start(limits);
  {
    std::lock_guard lock(server_->state()->mutex);
    std::int64_t now = unix_now();
    server_->state()->state.grants.tokens.push_back(
        {sha256_hex("tok"), sha256_hex("r"), "c", "C", "s", std::nullopt, now, now + 60, now + 90});
  }
  std::string request =
      "GET /mcp HTTP/1.1\r\nAuthorization: Bearer tok\r\nAccept: text/event-stream\r\n"
      "Mcp-Session-Id: s1\r\n\r\n";
  int first = testing::connect_loopback(port_);
  testing::send_all(first, request);
  std::string greeting = testing::read_until_close(first, 300);
  EXPECT_TRUE(greeting.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"));
  EXPECT_NE(greeting.find("Mcp-Session-Id: s1\r\n"), std::string::npos);
  EXPECT_TRUE(greeting.ends_with("\r\n\r\n: orvanel-mcp stream connected\n\n"));
  EXPECT_EQ(status_of(testing::exchange(port_, request)), 503);
  ::close(first);
  // Closing the stream's socket ends it at the next keep-alive at the
  // latest; stopping the server ends it at once.
}

TEST_F(HttpServerTest, ForwardingHeadersAreIgnoredOnDirectConnections) {
  std::string r =
      get("GET /.well-known/oauth-protected-resource/mcp HTTP/1.1\r\nHost: local:1\r\n"
          "X-Forwarded-Host: evil.example\r\nX-Forwarded-Proto: https\r\n\r\n");
  EXPECT_EQ(status_of(r), 200);
  EXPECT_EQ(body_of(r),
            R"({"authorization_servers":["http://local:1"],"bearer_methods_supported":["header"],)"
            R"("resource":"http://local:1/mcp","scopes_supported":["mcp:read","mcp:write"]})");
}

TEST(EffectiveOrigin, Rules) {
  HttpRequest r;
  EXPECT_EQ(effective_origin(r, ""), "http://127.0.0.1");
  EXPECT_EQ(effective_origin(r, "https://pub.example"), "https://pub.example");
  r.headers["host"] = "h:8";
  r.headers["x-forwarded-proto"] = " https , http";
  r.headers["x-forwarded-host"] = "fw.example:444";
  EXPECT_EQ(effective_origin(r, ""), "http://h:8");
  r.tunnelled = true;
  EXPECT_EQ(effective_origin(r, ""), "https://fw.example:444");
}

// Threads of this process serving connections.
int connection_threads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    n += name == "orvanel.mcp-con";  // the name as Linux shortens it
  }
  return n;
}

// Connections are served by kept threads: many requests one after another
// leave a few threads waiting for the next, not one per request, and those
// end once the server stops.
TEST_F(HttpServerTest, ConnectionsShareKeptThreads) {
  ASSERT_TRUE(testing::wait_for([] { return connection_threads() == 0; }, 5000));
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(status_of(get("GET /health HTTP/1.1\r\nHost: a\r\n\r\n")), 200) << i;
    // Once the server has counted the connection out, its thread waits for
    // the next one.
    ASSERT_TRUE(testing::wait_for([&] { return server_->runtime()->connections == 0; })) << i;
  }
  const int kept = connection_threads();
  EXPECT_GE(kept, 1);
  EXPECT_LE(kept, 8);
  auto runtime = server_->runtime();
  server_.reset();
  EXPECT_TRUE(testing::wait_for([] { return connection_threads() == 0; }, 5000));
}

TEST_F(HttpServerTest, StopEndsAccepting) {
  auto runtime = server_->runtime();
  server_.reset();
  EXPECT_TRUE(testing::wait_for([&] { return !runtime->accept_running.load(); }));
  EXPECT_EQ(testing::connect_loopback(port_), -1);
}

TEST(HttpServerBind, Errors) {
  testing::TempDir dir;
  auto bad = RemoteMcpServerHandle::start(dir.path(), "8787", "", "");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("Failed to bind 8787: ")) << bad.error();
  auto first = RemoteMcpServerHandle::start(dir.path(), "127.0.0.1:0", "", "");
  ASSERT_TRUE(first.has_value());
  auto second = RemoteMcpServerHandle::start(dir.path(), first->bound_address(), "", "");
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().find("Address already in use"), std::string::npos) << second.error();
}

}  // namespace
}  // namespace orvanel::remote
