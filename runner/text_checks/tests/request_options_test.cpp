#include "runner/text_checks/request_options.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(SocketProtocols, Checks) {
  struct Case {
    const char* url;
    std::vector<std::string> protocols;
    std::optional<std::string> message;
  };
  const std::string invalid_empty =
      "invalid WebSocket protocol \"\": expected a non-empty RFC 7230 token";
  const Case cases[] = {
      {"https://x/", {}, std::nullopt},
      {"https://x/", {"chat"}, "loramProtocols: only a WebSocket stream takes protocols"},
      {"WSS://x/", {"chat", "chat.v2"}, std::nullopt},
      {"wS://x/", {"chat", "Chat"}, std::nullopt},
      {"wss://x/", {"a", ""}, invalid_empty},
      {"wss://x/", {"a b"}, "invalid WebSocket protocol \"a b\": expected a non-empty RFC 7230 token"},
      {"wss://x/", {"\xC3\xA9"}, "invalid WebSocket protocol \"\xC3\xA9\": expected a non-empty RFC 7230 token"},
      {"wss://x/", {"x", "y", "x"}, "duplicate WebSocket protocol \"x\""},
      {"ws", {"x"}, "loramProtocols: only a WebSocket stream takes protocols"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_socket_protocols(c.url, c.protocols), c.message) << c.url;
}

TEST(LongPollTerms, CursorAndFrom) {
  const std::string cursor_message =
      "loramLongPoll.cursor is the query parameter the cursor goes in, a name of 1 to 256 characters";
  const std::string from_message =
      "loramLongPoll.from is the reply's field the cursor comes from: a name, or two joined by one `.`, "
      "of 1 to 256 characters";
  std::string wide;
  for (int i = 0; i < 256; ++i) wide += "\xC3\xA9";
  struct Case {
    std::string cursor;
    std::string from;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {std::string(256, 'c'), "next", std::nullopt},
      {std::string(257, 'c'), "next", cursor_message},
      {wide, "next", std::nullopt},
      {"", "next", cursor_message},
      {"c", "page.next", std::nullopt},
      {"c", "a..b", from_message},
      {"c", "a.", from_message},
      {"c", ".", from_message},
      {"c", "a.b.c", from_message},
      {"c", "", from_message},
  };
  for (const auto& c : cases) EXPECT_EQ(check_long_poll_terms({c.cursor, c.from, false}), c.message) << c.from;
}

TEST(OrderedHostRequests, EightPrefixesCaseSensitive) {
  EXPECT_TRUE(is_ordered_host_request("loram-wake:3"));
  EXPECT_TRUE(is_ordered_host_request("loram-foreground-service:start"));
  EXPECT_FALSE(is_ordered_host_request("LORAM-WAKE:3"));
  EXPECT_FALSE(is_ordered_host_request("loram-open:x"));
}

}  // namespace
}  // namespace runner
