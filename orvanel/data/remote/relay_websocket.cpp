#include "orvanel/data/remote/relay_websocket.h"

#include <openssl/sha.h>

#include "base/utf.h"
#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {

std::expected<void, StreamError> ws_write_frame(PrefixedStream& stream, std::uint8_t opcode,
                                                std::string_view payload) {
  std::string header;
  header += static_cast<char>(0x80 | (opcode & 0x0F));
  std::size_t len = payload.size();
  if (len <= 125) {
    header += static_cast<char>(0x80 | len);
  } else if (len <= 65535) {
    header += static_cast<char>(0x80 | 126);
    header += static_cast<char>(len >> 8);
    header += static_cast<char>(len & 0xFF);
  } else {
    header += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8)
      header += static_cast<char>((len >> shift) & 0xFF);
  }
  auto key = random_bytes(4);
  header.append(reinterpret_cast<const char*>(key.data()), 4);
  if (auto w = stream.write_all(header); !w) return w;
  if (!payload.empty()) {
    std::string masked(payload);
    for (std::size_t i = 0; i < masked.size(); ++i)
      masked[i] = static_cast<char>(masked[i] ^ static_cast<char>(key[i % 4]));
    if (auto w = stream.write_all(masked); !w) return w;
  }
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

std::string websocket_accept_for(std::string_view key) {
  std::string input(key);
  input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  return base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest),
                       false, true);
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
  std::string expected = websocket_accept_for(key);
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
    std::uint64_t len = head[1] & 0x7F;
    if (len == 126) {
      unsigned char ext[2];
      auto r =
          read_fully_or_timeout(stream, reinterpret_cast<char*>(ext), 2, false, stall_limit_ms);
      if (!r) return failure("WebSocket ext16 error: ", r.error());
      len = static_cast<std::uint64_t>(ext[0]) << 8 | ext[1];
    } else if (len == 127) {
      unsigned char ext[8];
      auto r =
          read_fully_or_timeout(stream, reinterpret_cast<char*>(ext), 8, false, stall_limit_ms);
      if (!r) return failure("WebSocket ext64 error: ", r.error());
      len = 0;
      for (unsigned char b : ext)
        len = len << 8 | b;
    }
    if (len > kWebSocketMessageLimit || message.size() + len > kWebSocketMessageLimit)
      return WsFailure{"WebSocket payload exceeded safety limit"};
    unsigned char mask[4] = {0, 0, 0, 0};
    bool masked = (head[1] & 0x80) != 0;
    if (masked) {
      auto r =
          read_fully_or_timeout(stream, reinterpret_cast<char*>(mask), 4, false, stall_limit_ms);
      if (!r) return failure("WebSocket mask read error: ", r.error());
    }
    std::string payload(static_cast<std::size_t>(len), '\0');
    if (len > 0) {
      auto r = read_fully_or_timeout(stream, payload.data(), payload.size(), false, stall_limit_ms);
      if (!r) return failure("WebSocket payload read error: ", r.error());
      if (masked)
        for (std::size_t i = 0; i < payload.size(); ++i)
          payload[i] = static_cast<char>(payload[i] ^ static_cast<char>(mask[i % 4]));
    }
    std::uint8_t opcode = head[0] & 0x0F;
    bool fin = (head[0] & 0x80) != 0;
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
