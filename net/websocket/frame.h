#pragma once
// WebSocket (RFC 6455) framing as pure functions over bytes: frames written
// (masked, as a client sends them), frame heads read, and whole frames read
// back incrementally from a buffer.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace websocket {

enum class Opcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// One frame with the FIN bit set, masked with `mask` when present.
std::string encode_frame(Opcode opcode, std::string_view payload, std::optional<std::uint32_t> mask);

enum class Decode : std::uint8_t { Frame, NeedMore, Malformed, TooLong };

// The head of a frame: its flags, payload length and masking key.
struct FrameHead {
  bool fin = true;
  std::uint8_t opcode = 0;
  bool masked = false;
  std::array<std::uint8_t, 4> mask{};
  std::uint64_t length = 0;
  std::size_t size = 0;  // bytes of the head itself
};

// The size of the head whose first two bytes are `b0`, `b1` (2 to 14).
std::size_t head_size(std::uint8_t b0, std::uint8_t b1);

// Reads the head at the front of `bytes`: Frame when it is whole and sound
// (no extension bits, a known opcode, control frames unfragmented and at most
// 125 bytes, a 63-bit length), TooLong when the payload is declared longer
// than `limit`, NeedMore while bytes are missing.
Decode decode_head(std::string_view bytes, std::uint64_t limit, FrameHead& out);

// Unmasks (or masks) a payload with a head's key, in place.
void apply_mask(std::string& payload, const std::array<std::uint8_t, 4>& mask);

struct Frame {
  bool fin = true;
  std::uint8_t opcode = 0;
  std::string payload;  // unmasked
};

// Takes one frame off the front of `buffer` when it is complete. A frame
// whose payload is declared longer than `limit` is TooLong at once.
Decode decode_frame(std::string& buffer, std::uint64_t limit, Frame& out);

// The Sec-WebSocket-Accept value for a key.
std::string accept_for(std::string_view key);

}  // namespace websocket
