#pragma once
// Bounds-checked big-endian reading over one stream of a WOFF2 file. Every read
// that runs out of bytes fails with the stream's own message.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace woff2 {

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const char* ends_early)
      : bytes_(bytes), ends_early_(ends_early) {}

  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }
  const char* ends_early() const { return ends_early_; }

  std::expected<std::uint8_t, std::string> u8() {
    if (remaining() < 1) return fail();
    return bytes_[pos_++];
  }
  std::expected<std::uint16_t, std::string> u16() {
    if (remaining() < 2) return fail();
    const std::uint16_t v = static_cast<std::uint16_t>((bytes_[pos_] << 8) | bytes_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::expected<std::int16_t, std::string> i16() {
    auto v = u16();
    if (!v) return std::unexpected(v.error());
    return static_cast<std::int16_t>(*v);
  }
  std::expected<std::uint32_t, std::string> u32() {
    if (remaining() < 4) return fail();
    const std::uint32_t v = (std::uint32_t{bytes_[pos_]} << 24) | (std::uint32_t{bytes_[pos_ + 1]} << 16) |
                            (std::uint32_t{bytes_[pos_ + 2]} << 8) | bytes_[pos_ + 3];
    pos_ += 4;
    return v;
  }
  // 255UInt16 of the WOFF2 format.
  std::expected<std::uint16_t, std::string> u255() {
    auto code = u8();
    if (!code) return code;
    if (*code == 253) return u16();
    if (*code == 255 || *code == 254) {
      auto next = u8();
      if (!next) return next;
      return static_cast<std::uint16_t>(*next + (*code == 255 ? 253 : 506));
    }
    return *code;
  }
  // The bytes read since `start`.
  std::span<const std::uint8_t> taken_since(std::size_t start) const {
    return bytes_.subspan(start, pos_ - start);
  }
  std::expected<std::span<const std::uint8_t>, std::string> bytes(std::size_t n) {
    if (remaining() < n) return std::unexpected(std::string(ends_early_));
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::unexpected<std::string> fail() const { return std::unexpected(std::string(ends_early_)); }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  const char* ends_early_;
};

inline void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, v >> 16);
  put_u16(out, v & 0xffff);
}

}  // namespace woff2
