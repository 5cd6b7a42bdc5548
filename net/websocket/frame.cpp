#include "net/websocket/frame.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace websocket {

std::string encode_frame(Opcode opcode, std::string_view payload, std::optional<std::uint32_t> mask) {
  std::string out;
  out.reserve(payload.size() + 14);
  out.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
  std::uint8_t mask_bit = mask ? 0x80 : 0;
  std::uint64_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<char>(mask_bit | n));
  } else if (n <= 0xFFFF) {
    out.push_back(static_cast<char>(mask_bit | 126));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  } else {
    out.push_back(static_cast<char>(mask_bit | 127));
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
  if (!mask) {
    out.append(payload);
    return out;
  }
  std::array<std::uint8_t, 4> key = {static_cast<std::uint8_t>(*mask >> 24), static_cast<std::uint8_t>(*mask >> 16),
                                     static_cast<std::uint8_t>(*mask >> 8), static_cast<std::uint8_t>(*mask)};
  out.append(reinterpret_cast<const char*>(key.data()), 4);
  std::size_t start = out.size();
  out.append(payload);
  for (std::size_t i = 0; i < payload.size(); ++i) out[start + i] = static_cast<char>(out[start + i] ^ key[i % 4]);
  return out;
}

std::size_t head_size(std::uint8_t, std::uint8_t b1) {
  std::size_t n = 2;
  std::uint8_t len = b1 & 0x7F;
  if (len == 126) n += 2;
  if (len == 127) n += 8;
  if (b1 & 0x80) n += 4;
  return n;
}

Decode decode_head(std::string_view bytes, std::uint64_t limit, FrameHead& out) {
  if (bytes.size() < 2) return Decode::NeedMore;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::uint8_t b0 = byte(0), b1 = byte(1);
  if ((b0 & 0x70) != 0) return Decode::Malformed;  // no extension was agreed
  std::uint8_t opcode = b0 & 0x0F;
  bool control = opcode >= 8;
  if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10)
    return Decode::Malformed;
  bool fin = (b0 & 0x80) != 0;
  if (control && !fin) return Decode::Malformed;
  std::size_t size = head_size(b0, b1);
  if (bytes.size() < size) return Decode::NeedMore;
  std::uint64_t n = b1 & 0x7F;
  std::size_t at = 2;
  if (n == 126) {
    n = (static_cast<std::uint64_t>(byte(2)) << 8) | byte(3);
    at = 4;
  } else if (n == 127) {
    n = 0;
    for (std::size_t i = 0; i < 8; ++i) n = (n << 8) | byte(2 + i);
    if (n >> 63) return Decode::Malformed;
    at = 10;
  }
  if (control && n > 125) return Decode::Malformed;
  if (n > limit) return Decode::TooLong;
  out.fin = fin;
  out.opcode = opcode;
  out.masked = (b1 & 0x80) != 0;
  out.mask = {};
  if (out.masked)
    for (std::size_t i = 0; i < 4; ++i) out.mask[i] = byte(at + i);
  out.length = n;
  out.size = size;
  return Decode::Frame;
}

void apply_mask(std::string& payload, const std::array<std::uint8_t, 4>& mask) {
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
}

Decode decode_frame(std::string& buffer, std::uint64_t limit, Frame& out) {
  FrameHead head;
  Decode d = decode_head(buffer, limit, head);
  if (d != Decode::Frame) return d;
  if (buffer.size() - head.size < head.length) return Decode::NeedMore;
  out.fin = head.fin;
  out.opcode = head.opcode;
  out.payload.assign(buffer, head.size, static_cast<std::size_t>(head.length));
  if (head.masked) apply_mask(out.payload, head.mask);
  buffer.erase(0, head.size + static_cast<std::size_t>(head.length));
  return Decode::Frame;
}

std::string accept_for(std::string_view key) {
  std::string text(key);
  text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char encoded[32];
  int n = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n));
}

}  // namespace websocket
