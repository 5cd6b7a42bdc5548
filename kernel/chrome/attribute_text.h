// Small shared readers: which 16-bit keys name a node attribute and the type
// of its value, whether an attribute text is a keyword or a number, length
// or percentage (or a list of them), and the byte cursor reads of the
// kernel's wire codec with their truncation error.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace kernel::chrome {

// The key itself when it names an attribute (0 to 394 except the retired
// 18, 38, 80, 127, 128 and 253).
std::optional<std::uint16_t> attribute_key_from_u16(std::uint16_t key);
// 0 text, 1 boolean, 2 integer, 3 number; only for keys that name one.
std::uint8_t attribute_value_type(std::uint16_t key);

// Trimmed, one of the keywords; else a number, length or percentage; in
// list mode every piece between white space and commas (at least one).
bool number_text_admitted(std::span<const std::string_view> keywords, bool list_mode, std::string_view text);

struct TruncatedRead {
  std::size_t needed = 0, available = 0;
  friend bool operator==(const TruncatedRead&, const TruncatedRead&) = default;
};
struct ByteCursor {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};
// A short read leaves the position where it was.
std::expected<std::uint8_t, TruncatedRead> read_byte(ByteCursor& cursor);
std::expected<std::uint32_t, TruncatedRead> read_u32_le(ByteCursor& cursor);

}  // namespace kernel::chrome
