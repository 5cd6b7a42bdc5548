#include "orvanel/data/remote/relay_websocket.h"

#include "base/utf.h"
#include "net/websocket/frame.h"
#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {

std::expected<void, StreamError> ws_write_frame(PrefixedStream& stream, std::uint8_t opcode,
                                                std::string_view payload) {
  auto key = random_bytes(4);
  std::uint32_t mask = std::uint32_t{key[0]} << 24 | std::uint32_t{key[1]} << 16 |
                       std::uint32_t{key[2]} << 8 | key[3];
  std::string frame =
      websocket::encode_frame(static_cast<websocket::Opcode>(opcode & 0x0F), payload, mask);
  if (auto w = stream.write_all(frame); !w) return w;
  if (stream.inner.tls()) return stream.inner.flush();
  return {};
}

std::string websocket_upgrade_request(std::string_view host_header, std::string_view key,
                                      std::string_view tunnel_secret) {
  std::string out = "GET /_orvanel/tunnel HTTP/1.1\r\nHost: ";
  out += host_header;
  out += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
  out += key;
  out += "\r\nSec-WebSocket-Version: 13\r\nX-Orvanel-Tunnel-Secret: ";
  out += tunnel_secret;
  out += "\r\nUser-Agent: TM-Orvanel/1.0\r\n\r\n";
  return out;
}

std::expected<void, std::string> check_upgrade_answer(std::string_view head, std::string_view key) {
  std::string text = base::sanitize_utf8(head);
  std::string_view first = std::string_view(text).substr(0, text.find("\r\n"));
  if (first.find(" 101 ") == std::string_view::npos) {
    std::string_view status = nth_token(first, 1);
    return std::unexpected("Tunnel upgrade rejected (HTTP " +
                           std::string(status.empty() ? "0" : status) + ")");
  }
  // A relay (or something posing as one) must prove it read our key.
  std::string expected = websocket::accept_for(key);
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(pos, end - pos);
    auto colon = line.find(':');
    if (colon != std::string_view::npos &&
        ascii_lower(records::trim_unicode_space(line.substr(0, colon))) == "sec-websocket-accept" &&
        records::trim_unicode_space(line.substr(colon + 1)) == expected)
      return {};
    pos = end + 2;
  }
  return std::unexpected(std::string("Tunnel upgrade answer has no valid Sec-WebSocket-Accept"));
}

WsReadResult ws_read_message(PrefixedStream& stream, int stall_limit_ms) {
  std::string message;
  std::uint8_t message_opcode = 0;
  bool begun = false;
  auto failure = [](const char* what, const StreamError& e) {
    return WsFailure{std::string(what) + e.text};
  };
  for (;;) {
    unsigned char head[2];
    auto got =
        read_fully_or_timeout(stream, reinterpret_cast<char*>(head), 2, !begun, stall_limit_ms);
    if (!got) {
      if (got.error().kind == StreamError::Kind::Eof) return WsClosed{};
      return failure("WebSocket read error: ", got.error());
    }
    if (!*got) return WsIdle{};
    char head_bytes[14] = {static_cast<char>(head[0]), static_cast<char>(head[1])};
    std::size_t head_size = websocket::head_size(head[0], head[1]);
    if (head_size > 2) {
      auto r = read_fully_or_timeout(stream, head_bytes + 2, head_size - 2, false, stall_limit_ms);
      if (!r) return failure("WebSocket header read error: ", r.error());
    }
    websocket::FrameHead frame_head;
    switch (websocket::decode_head(std::string_view(head_bytes, head_size),
                                   kWebSocketMessageLimit - message.size(), frame_head)) {
      case websocket::Decode::Frame:
        break;
      case websocket::Decode::TooLong:
        return WsFailure{"WebSocket payload exceeded safety limit"};
      default:
        return WsFailure{"WebSocket frame malformed"};
    }
    std::string payload(static_cast<std::size_t>(frame_head.length), '\0');
    if (!payload.empty()) {
      auto r = read_fully_or_timeout(stream, payload.data(), payload.size(), false, stall_limit_ms);
      if (!r) return failure("WebSocket payload read error: ", r.error());
      if (frame_head.masked) websocket::apply_mask(payload, frame_head.mask);
    }
    std::uint8_t opcode = frame_head.opcode;
    bool fin = frame_head.fin;
    // A control frame between messages ends the read as idle: however often
    // the relay pings, the caller's heartbeat and stop checks still run.
    if (opcode == 9) {
      (void)ws_write_frame(stream, 10, payload);
      if (!begun) return WsIdle{};
      continue;
    }
    if (opcode == 10) {
      if (!begun) return WsIdle{};
      continue;
    }
    if (opcode == 8) {
      (void)ws_write_frame(stream, 8, "");
      return WsClosed{};
    }
    if (opcode != 0) message_opcode = opcode;
    begun = true;
    message += payload;
    if (fin) return WsMessage{message_opcode, std::move(message)};
  }
}

}  // namespace orvanel::remote
