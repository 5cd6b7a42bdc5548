#pragma once
// SipHash-1-3 with a 64-bit result, through OpenSSL's MAC.

#include <array>
#include <cstdint>
#include <string_view>

namespace base {

// The hash of `bytes` under the 16-byte key, its eight bytes read as a
// little-endian number.
std::uint64_t siphash13(const std::array<unsigned char, 16>& key, std::string_view bytes);

}  // namespace base
