#pragma once
// Rebuilding the transformed glyf, loca and hmtx tables of a WOFF2 font.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace woff2 {

// The size failure, delivered without the WOFF2 prefix.
inline constexpr const char* kTooLarge = "it decodes to more than 30 MiB";

struct TableEntry {
  std::uint32_t tag = 0;
  bool transformed = false;
  std::uint32_t orig_length = 0;
  std::uint32_t stored_length = 0;
  std::uint64_t offset = 0;  // place in the decompressed stream
};

constexpr std::uint32_t make_tag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

struct Failure {
  std::string reason;
  bool bare = false;  // delivered as is, without the WOFF2 prefix (size, collection)
};

struct RebuiltGlyf {
  std::vector<std::uint8_t> glyf;
  std::vector<std::uint8_t> loca;
  std::vector<std::int16_t> x_min;
  std::uint16_t num_glyphs = 0;
};

std::expected<RebuiltGlyf, Failure> rebuild_glyf(std::span<const std::uint8_t> stream,
                                                 std::span<const TableEntry> directory);
std::expected<std::vector<std::uint8_t>, Failure> rebuild_hmtx(std::span<const std::uint8_t> stream,
                                                               std::span<const TableEntry> directory,
                                                               std::span<const std::int16_t> x_min,
                                                               std::uint16_t num_glyphs);

// TrueType's simple-glyph point encoding, with this decoder's choices.
struct GlyphPoint {
  std::int32_t x, y;
  bool on_curve;
};
std::expected<void, Failure> write_glyph_points(std::span<const GlyphPoint> points, bool overlap,
                                                std::vector<std::uint8_t>& out);

}  // namespace woff2
