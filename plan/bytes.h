#pragma once
// The byte cursor every binary read of the runtime goes through: the plan
// reader, the value decoder and the logic messages. All numbers are
// little-endian with no alignment. Each read either advances the position or
// fails and leaves it where it was.

#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string_view>

#include "plan/error.h"

namespace plan {

// The largest text, blob or count any image may hold (64 MiB).
inline constexpr std::size_t kMaxLength = 0x4000000;

using Bytes = std::span<const std::uint8_t>;

template <typename T>
using LoadResult = std::expected<T, PlanLoadError>;

class ByteCursor {
 public:
  explicit ByteCursor(Bytes bytes, std::size_t position = 0) : bytes_(bytes), pos_(position) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  Bytes bytes() const { return bytes_; }
  // The bytes not read yet.
  Bytes rest() const { return bytes_.subspan(pos_); }

  LoadResult<std::uint8_t> byte();
  LoadResult<std::uint16_t> u16() { return fixed<std::uint16_t>(); }
  LoadResult<std::uint32_t> u32() { return fixed<std::uint32_t>(); }
  LoadResult<std::uint64_t> u64() { return fixed<std::uint64_t>(); }
  // An IEEE 754 double, its bit pattern kept (NaN payloads included).
  LoadResult<double> f64() { return fixed<double>(); }

  // A u32 byte length and that many bytes of UTF-8. A length above 64 MiB or
  // above the bytes left gives `BadCount` with `label`.
  LoadResult<std::string_view> text(std::string_view label);
  // A u32 count of at most 64 MiB and at most the bytes left.
  LoadResult<std::uint32_t> count(std::string_view label);
  // As text, without the UTF-8 test.
  LoadResult<Bytes> blob(std::string_view label);
  // Exactly `n` raw bytes.
  LoadResult<Bytes> raw(std::size_t n);

 private:
  template <typename T>
  LoadResult<T> fixed() {
    if (remaining() < sizeof(T)) {
      return std::unexpected(PlanLoadError::Truncated{sizeof(T), remaining()});
    }
    T value;
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));  // little-endian hosts only
    pos_ += sizeof(T);
    return value;
  }

  Bytes bytes_;
  std::size_t pos_;
};

// Plain little-endian loads and stores for callers that have checked the
// bounds themselves.
template <typename T>
inline T load_le(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

template <typename T, typename Out>
inline void append_le(Out& out, T value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

static_assert(std::endian::native == std::endian::little, "the byte forms are little-endian");

}  // namespace plan
