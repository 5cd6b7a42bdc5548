#include "vorn/net/ws_frame.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace vorn::net {

std::string ws_encode_frame(WsOpcode opcode, std::string_view payload, std::optional<std::uint32_t> mask) {
  std::string out;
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
  unsigned char key[4] = {static_cast<unsigned char>(*mask >> 24), static_cast<unsigned char>(*mask >> 16),
                          static_cast<unsigned char>(*mask >> 8), static_cast<unsigned char>(*mask)};
  out.append(reinterpret_cast<const char*>(key), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
  return out;
}

WsDecode ws_decode_frame(std::string& buffer, std::uint64_t limit, WsFrame& out) {
  if (buffer.size() < 2) return WsDecode::NeedMore;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(buffer[i]); };
  std::uint8_t b0 = byte(0), b1 = byte(1);
  if ((b0 & 0x70) != 0) return WsDecode::Malformed;  // no extension was agreed
  std::uint8_t opcode = b0 & 0x0F;
  bool control = opcode >= 8;
  if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10)
    return WsDecode::Malformed;
  bool fin = (b0 & 0x80) != 0;
  if (control && !fin) return WsDecode::Malformed;
  bool masked = (b1 & 0x80) != 0;
  std::uint64_t n = b1 & 0x7F;
  std::size_t header = 2;
  if (n == 126) {
    if (buffer.size() < 4) return WsDecode::NeedMore;
    n = (static_cast<std::uint64_t>(byte(2)) << 8) | byte(3);
    header = 4;
  } else if (n == 127) {
    if (buffer.size() < 10) return WsDecode::NeedMore;
    n = 0;
    for (int i = 0; i < 8; ++i) n = (n << 8) | byte(2 + static_cast<std::size_t>(i));
    if (n >> 63) return WsDecode::Malformed;
    header = 10;
  }
  if (control && n > 125) return WsDecode::Malformed;
  if (n > limit) return WsDecode::TooLong;
  std::size_t mask_at = header;
  if (masked) header += 4;
  if (buffer.size() < header || buffer.size() - header < n) return WsDecode::NeedMore;
  out.fin = fin;
  out.opcode = opcode;
  out.payload.assign(buffer, header, static_cast<std::size_t>(n));
  if (masked)
    for (std::size_t i = 0; i < out.payload.size(); ++i)
      out.payload[i] = static_cast<char>(out.payload[i] ^ buffer[mask_at + i % 4]);
  buffer.erase(0, header + static_cast<std::size_t>(n));
  return WsDecode::Frame;
}

std::string ws_accept_for(std::string_view key) {
  std::string text(key);
  text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char encoded[32];
  int n = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n));
}

}  // namespace vorn::net
