#pragma once
// WOFF2 fonts (W3C WOFF File Format 2.0) decoded into plain sfnt (TrueType or
// OpenType) fonts: strict validation, Brotli decompression into a buffer sized
// from the directory, the transformed glyf, loca and hmtx tables rebuilt, and
// the tables written sorted by tag with their checksums.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace woff2 {

// 30 MiB: the cap on the stored table data, the rebuilt glyf table and the
// finished font.
inline constexpr std::uint64_t kMaxDecodedBytes = 31'457'280;
inline constexpr std::uint32_t kMaxTables = 1024;

// The sfnt bytes, or the failure sentence to log.
std::expected<std::vector<std::uint8_t>, std::string> decode(std::span<const std::uint8_t> data);

}  // namespace woff2

extern "C" {
// Free-standing host call. Calls `deliver` exactly once: with the font on
// success (returning 1) or with the failure sentence (returning 0). The bytes
// are the decoder's and are freed when `deliver` returns. A null `data` or
// `deliver`, or a length of 2^63 or more, returns 0 without calling it.
typedef void (*LoramWoff2Deliver)(void* context, const std::uint8_t* bytes, std::uint64_t count);
std::uint32_t loram_woff2_decode(const std::uint8_t* data, std::uint64_t length, void* context,
                                 LoramWoff2Deliver deliver);
}
