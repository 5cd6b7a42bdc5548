#pragma once
// WebSocket (RFC 6455) framing as pure functions over bytes: frames written
// (masked, as a client sends them) and read back incrementally from a buffer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::net {

enum class WsOpcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// One frame with the FIN bit set, masked with `mask` when present.
std::string ws_encode_frame(WsOpcode opcode, std::string_view payload, std::optional<std::uint32_t> mask);

struct WsFrame {
  bool fin = true;
  std::uint8_t opcode = 0;
  std::string payload;  // unmasked
};

enum class WsDecode : std::uint8_t { Frame, NeedMore, Malformed, TooLong };

// Takes one frame off the front of `buffer` when it is complete. A frame
// whose payload is declared longer than `limit` is TooLong at once.
WsDecode ws_decode_frame(std::string& buffer, std::uint64_t limit, WsFrame& out);

// The Sec-WebSocket-Accept value for a key.
std::string ws_accept_for(std::string_view key);

}  // namespace vorn::net
