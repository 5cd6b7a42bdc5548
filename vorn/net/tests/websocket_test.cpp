#include "vorn/net/websocket.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vorn/process.h"

namespace vorn::net {
namespace {

class WsServer {
 public:
  WsServer() {
    SpawnRequest r;
    r.program = "/usr/bin/python3";
    r.args = {std::string(ORV_TEST_DIR) + "/ws_server.py"};
    r.env = {{"PYTHONDONTWRITEBYTECODE", "1"}};
    r.cwd = "/";
    r.stdout_spec = StdioSpec::pipe();
    auto child = spawn_process(std::move(r));
    if (!child) return;
    pid_ = child->pid;
    std::string line;
    char c;
    while (::read(child->stdout_fd.get(), &c, 1) == 1 && c != '\n') line += c;
    port_ = line.empty() ? 0 : std::stoi(line);
  }
  ~WsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string url(std::string_view path) const { return "ws://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

WsServer& server() {
  static WsServer s;
  return s;
}

WebSocketConnector connector(std::string_view text = "net.websocket loopback") {
  return WebSocketConnector{std::make_shared<const grants::GrantTable>(*grants::parse_grants(text)), nullptr};
}

SocketRequest request(std::string url, std::vector<std::string> protocols = {}) {
  static AbortController never;
  return SocketRequest{std::move(url), 1 << 20, never.signal(), std::move(protocols)};
}

class WebSocket : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(server().port(), 0) << "the loopback server did not start"; }
};

TEST_F(WebSocket, EchoesAndClosesCleanly) {
  auto socket = open_websocket(connector(), request(server().url("/echo")));
  ASSERT_TRUE(socket) << socket.error().text();
  EXPECT_EQ((*socket)->protocol(), "");
  ASSERT_TRUE((*socket)->send_text("hello"));
  ASSERT_TRUE((*socket)->send_binary(std::string("\0\1\2", 3)));
  auto first = (*socket)->receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<SocketText>(*first).text, "hello");
  auto second = (*socket)->receive();
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<SocketBinary>(*second).bytes, std::string("\0\1\2", 3));
  std::string big(200000, 'q');
  ASSERT_TRUE((*socket)->send_text(big));
  EXPECT_EQ(std::get<SocketText>(*(*socket)->receive()).text, big);
  EXPECT_EQ((*socket)->close(1001, "").error().text(), "invalid argument: a WebSocket close code is 1000 or in 3000..=4999");
  EXPECT_EQ((*socket)->close(2999, "").error().text(), "invalid argument: a WebSocket close code is 1000 or in 3000..=4999");
  EXPECT_EQ((*socket)->close(4999, std::string(124, 'r')).error().text(),
            "invalid argument: a WebSocket close reason is at most 123 UTF-8 bytes");
  ASSERT_TRUE((*socket)->close(4999, std::string(123, 'r')));
  EXPECT_TRUE((*socket)->sender()->wait_closed(5));
  auto closed = (*socket)->receive();
  ASSERT_TRUE(closed);
  auto close = std::get<SocketClose>(*closed);
  EXPECT_EQ(close.code, 4999);
  EXPECT_TRUE(close.clean);
  // After the close, receives repeat an unclean 1006 at once.
  auto again = std::get<SocketClose>(*(*socket)->receive());
  EXPECT_EQ(again.code, 1006);
  EXPECT_FALSE(again.clean);
  EXPECT_EQ((*socket)->buffered_amount(), 0u);
}

TEST_F(WebSocket, ServerClosesAndDrops) {
  auto socket = open_websocket(connector(), request(server().url("/close")));
  ASSERT_TRUE(socket);
  auto event = std::get<SocketClose>(*(*socket)->receive());
  EXPECT_EQ(event.code, 4001);
  EXPECT_EQ(event.reason, "bye");
  EXPECT_TRUE(event.clean);
  auto dropped = open_websocket(connector(), request(server().url("/drop")));
  ASSERT_TRUE(dropped);
  auto gone = std::get<SocketClose>(*(*dropped)->receive());
  EXPECT_EQ(gone.code, 1006);
  EXPECT_FALSE(gone.clean);
}

TEST_F(WebSocket, PingsAreAnsweredAndLimitsHeld) {
  auto socket = open_websocket(connector(), request(server().url("/ping")));
  ASSERT_TRUE(socket);
  EXPECT_EQ(std::get<SocketText>(*(*socket)->receive()).text, "pong:hello");
  SocketRequest small = request(server().url("/big?n=2000"));
  small.limit = 1000;
  auto limited = open_websocket(connector(), small);
  ASSERT_TRUE(limited);
  EXPECT_EQ((*limited)->receive().error().text(), "the socket message exceeded its configured limit");
  SocketRequest exact = request(server().url("/big?n=1000"));
  exact.limit = 1000;
  auto fits = open_websocket(connector(), exact);
  ASSERT_TRUE(fits);
  EXPECT_EQ(std::get<SocketBinary>(*(*fits)->receive()).bytes.size(), 1000u);
}

TEST_F(WebSocket, ChecksBeforeTheNetwork) {
  auto c = connector();
  EXPECT_EQ(open_websocket(c, request(server().url("/echo"), {"a", "a"})).error().text(),
            "invalid argument: WebSocket protocols must not contain duplicates");
  EXPECT_EQ(open_websocket(c, request(server().url("/echo"), {""})).error().text(),
            "invalid argument: a WebSocket protocol must be a non-empty HTTP token");
  EXPECT_EQ(open_websocket(c, request(server().url("/echo"), {"a b"})).error().text(),
            "invalid argument: a WebSocket protocol must be a non-empty HTTP token");
  EXPECT_EQ(open_websocket(c, request("wss://127.0.0.1/x#")).error().text(),
            "SyntaxError: a socket URL is ws: or wss: with no fragment");
  EXPECT_EQ(open_websocket(connector("net.websocket ws://localhost"), request("http://localhost/")).error().text(),
            "SyntaxError: a socket URL is ws: or wss: with no fragment");
  EXPECT_EQ(open_websocket(connector("net.websocket wss:"), request(server().url("/echo"))).error().text(),
            "denied: net.websocket");
  EXPECT_TRUE(open_websocket(c, request(server().url("/echo?x=1"))));
  AbortController fired;
  fired.abort();
  SocketRequest r = request(server().url("/echo"));
  r.signal = fired.signal();
  EXPECT_EQ(open_websocket(c, r).error().text(), "AbortError: The operation was aborted");
}

TEST_F(WebSocket, SubprotocolAgreement) {
  auto chosen = open_websocket(connector(), request(server().url("/echo?select=chat"), {"json", "chat"}));
  ASSERT_TRUE(chosen) << chosen.error().text();
  EXPECT_EQ((*chosen)->protocol(), "chat");
  EXPECT_EQ(open_websocket(connector(), request(server().url("/echo?select=chat"))).error().text(),
            "the server did not select an offered WebSocket protocol");
  EXPECT_EQ(open_websocket(connector(), request(server().url("/echo?select=other"), {"chat"})).error().text(),
            "the server did not select an offered WebSocket protocol");
  EXPECT_EQ(open_websocket(connector(), request(server().url("/status?code=404"))).error().text(),
            "the socket did not open: HTTP 404");
}

TEST_F(WebSocket, AbortWakesABlockedReceive) {
  AbortController controller;
  SocketRequest r = request(server().url("/silent"));
  r.signal = controller.signal();
  auto socket = open_websocket(connector(), r);
  ASSERT_TRUE(socket);
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    controller.abort();
  });
  auto result = (*socket)->receive();
  aborter.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "AbortError: The operation was aborted");
}

TEST_F(WebSocket, DrainAndOverflow) {
  auto socket = open_websocket(connector(), request(server().url("/silent")));
  ASSERT_TRUE(socket);
  std::atomic<int> drained{0};
  (*socket)->sender()->set_drain_listener([&](std::uint64_t, std::uint64_t) { ++drained; });
  ASSERT_TRUE((*socket)->send_text("one"));
  for (int i = 0; i < 1000 && drained == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(drained, 1);
  // More than 16 MiB queued at once turns into a 1009 close.
  std::string chunk(NativeSocket::kMaxPendingBytes / 2 + 1, 'x');
  auto sender = (*socket)->sender();
  sender->send_binary(chunk);
  sender->send_binary(chunk);
  sender->send_binary(chunk);
  auto event = (*socket)->receive();
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<SocketClose>(*event).code, 1009);
  EXPECT_EQ(sender->send_text("\xff").error().text(), "the socket could not queue a text message");
}

}  // namespace
}  // namespace vorn::net
