#pragma once
// The relay tunnel's WebSocket client over the shared framing
// (net/websocket): the upgrade request and its answer check, masked frame
// writing and reading one whole message with pings answered on the way.

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "orvanel/data/remote/relay_transport.h"

namespace orvanel::remote {

inline constexpr std::size_t kWebSocketMessageLimit = 8388608;
inline constexpr std::size_t kUpgradeHeadLimit = 16384;

std::expected<void, StreamError> ws_write_frame(PrefixedStream& stream, std::uint8_t opcode,
                                                std::string_view payload);

// The upgrade request head for the tunnel path.
std::string websocket_upgrade_request(std::string_view host_header, std::string_view key,
                                      std::string_view tunnel_secret);

// Checks the head of the upgrade answer (bytes before CR LF CR LF): a 101
// status and the right Sec-WebSocket-Accept. Returns an error text otherwise.
std::expected<void, std::string> check_upgrade_answer(std::string_view head, std::string_view key);

struct WsMessage {
  std::uint8_t opcode = 0;
  std::string payload;
};
struct WsIdle {};    // no message: the read timed out, or only a ping or pong came
struct WsClosed {};  // the peer closed the WebSocket or the connection ended
struct WsFailure {
  std::string message;
};
using WsReadResult = std::variant<WsMessage, WsIdle, WsClosed, WsFailure>;

// Reads frames until one completes a message. Pings are answered with pongs
// (also inside a fragmented message), pongs are skipped, a close is answered.
// A ping or pong between messages gives WsIdle after it is handled.
// Once a message has begun, a peer that sends nothing for `stall_limit_ms`
// fails the read instead of holding it forever.
WsReadResult ws_read_message(PrefixedStream& stream, int stall_limit_ms);

}  // namespace orvanel::remote
