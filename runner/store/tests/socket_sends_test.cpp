#include "runner/store/socket_sends.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

SocketSends mutation_with_sockets() {
  SocketSends s;
  s.send_context.who = SendContext::Mutation{};
  s.open_sockets = {{1, 10}, {2, 20}};
  return s;
}

std::string result(SocketSends& s, std::uint64_t id, SocketOp op) {
  auto g = open_socket_generation(s, id).value_or(UINT64_MAX);
  auto failed = queue_socket_send(id, g, s, std::move(op));
  return failed ? failed->message : "queued";
}

TEST(SocketSends, CloseCodesAndReasons) {
  struct Case {
    std::uint16_t code;
    std::size_t reason_chars;  // two-byte characters
    std::string result;
  };
  const Case cases[] = {
      {1000, 0, "queued"},
      {3000, 0, "queued"},
      {4999, 61, "queued"},
      {999, 0, "InvalidAccessError: invalid socket close code"},
      {1001, 0, "InvalidAccessError: invalid socket close code"},
      {2999, 0, "InvalidAccessError: invalid socket close code"},
      {5000, 0, "InvalidAccessError: invalid socket close code"},
      {1000, 62, "SyntaxError: socket close reason exceeds 123 UTF-8 bytes"},
  };
  for (const auto& c : cases) {
    auto s = mutation_with_sockets();
    std::string reason;
    for (std::size_t i = 0; i < c.reason_chars; ++i) reason += "\xC3\xA9";
    EXPECT_EQ(result(s, 1, {SocketOp::Close{c.code, reason}}), c.result) << c.code;
  }
  auto s = mutation_with_sockets();
  std::string reason(122, 'r');
  reason += "\xC3";  // 123 bytes
  EXPECT_EQ(result(s, 1, {SocketOp::Close{1000, reason}}), "queued");
  EXPECT_EQ(result(s, 1, {SocketOp::Text{"x"}}), "InvalidStateError: the socket is not open");
  EXPECT_EQ(result(s, 1, {SocketOp::Close{1000, ""}}), "InvalidStateError: the socket is not open");
}

TEST(SocketSends, NotifyWhenLowKeepsTheLargerThreshold) {
  auto s = mutation_with_sockets();
  auto failed = queue_socket_send(1, 10, s, {SocketOp::NotifyWhenLow{1048577}});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, SendFailure::Kind::Range);
  EXPECT_EQ(result(s, 1, {SocketOp::NotifyWhenLow{1048576}}), "queued");
  EXPECT_EQ(result(s, 1, {SocketOp::NotifyWhenLow{5}}), "queued");
  ASSERT_EQ(s.queued_sends.size(), 1u);
  EXPECT_EQ(std::get<SocketOp::NotifyWhenLow>(s.queued_sends[0].op.op).threshold, 1048576u);
}

TEST(SocketSends, CallQuotas) {
  auto s = mutation_with_sockets();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(result(s, i % 2 ? 1 : 2, {SocketOp::Text{"t"}}), "queued") << i;
  EXPECT_EQ(result(s, 2, {SocketOp::Binary{"b"}}), "QuotaExceededError: socket mutation exceeds 256 operations");
  auto bytes = mutation_with_sockets();
  EXPECT_EQ(result(bytes, 1, {SocketOp::Binary{std::string(1048575, 'b')}}), "queued");
  EXPECT_EQ(result(bytes, 2, {SocketOp::Binary{"b"}}), "queued");
  EXPECT_EQ(result(bytes, 2, {SocketOp::Binary{"b"}}), "QuotaExceededError: socket mutation exceeds 1 MiB");
}

TEST(SocketSends, SocketQuotasAndContexts) {
  auto s = mutation_with_sockets();
  s.buffered_frames = {{1, 256}};
  EXPECT_EQ(result(s, 1, {SocketOp::Text{"t"}}), "QuotaExceededError: socket buffer exceeds 256 frames");
  EXPECT_EQ(result(s, 1, {SocketOp::Close{1000, ""}}), "queued");
  s.buffered_bytes = {{2, 1048576}};
  EXPECT_EQ(result(s, 2, {SocketOp::Text{"t"}}), "QuotaExceededError: socket buffer exceeds 1 MiB");
  EXPECT_EQ(result(s, 9, {SocketOp::Text{"t"}}), "InvalidStateError: the socket is not open");

  SocketSends none;
  none.open_sockets = {{1, 10}};
  EXPECT_EQ(result(none, 1, {SocketOp::Text{"t"}}),
            "InvalidStateError: a socket sends only from a mutation's answer or its own mapper");
  SocketSends mapper;
  mapper.send_context.who = SendContext::Mapper{2, 20};
  // Another socket, even one not open, is refused before the open check.
  EXPECT_EQ(result(mapper, 7, {SocketOp::Text{"t"}}), "InvalidStateError: a mapper sends only on its own socket");
  mapper.open_sockets = {{2, 20}};
  EXPECT_EQ(result(mapper, 2, {SocketOp::Other{}}), "a socket handle sends text, binary, a close or notifyWhenLow");
  EXPECT_EQ(result(mapper, 2, {SocketOp::Text{"t"}}), "queued");
  EXPECT_EQ(socket_buffered_frames(2, 20, mapper), 1u);
  EXPECT_EQ(socket_buffered_bytes(2, 20, mapper), 1u);
  truncate_queued_sends(mapper.queued_sends, 0);
  EXPECT_TRUE(mapper.queued_sends.empty());
}

}  // namespace
}  // namespace runner
