#pragma once
// UTF-8 validation and UTF-16 positions over UTF-8 text. Texts are stored as
// UTF-8, but lengths, positions and ordering that scripts see are counted in
// UTF-16 code units: a code point above U+FFFF counts two.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s);
// Length of the longest valid prefix.
std::size_t valid_utf8_prefix(std::string_view s);

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t decode_utf8(std::string_view s, std::size_t& pos);
// Appends a code point (a surrogate or a value above U+10FFFF becomes U+FFFD).
void append_utf8(std::string& out, char32_t cp);
// Replaces each ill-formed sequence with U+FFFD.
std::string sanitize_utf8(std::string_view s);

// UTF-16 code units in valid UTF-8 text.
std::size_t utf16_length(std::string_view s);
// The byte offset where UTF-16 position `u16` falls, clamped to the end. A
// position inside a surrogate pair falls at the start of that code point.
std::size_t utf16_to_byte_offset(std::string_view s, std::size_t u16);
// The UTF-16 position of byte offset `byte` (which must start a code point or
// be the end).
std::size_t byte_to_utf16_offset(std::string_view s, std::size_t byte);

std::u16string to_utf16(std::string_view s);
// Lone surrogates become U+FFFD.
std::string from_utf16(std::u16string_view s);

// Orders two texts by their UTF-16 code units (what scripts compare), which
// differs from byte order for code points above U+FFFF against U+E000..U+FFFF.
int compare_utf16(std::string_view a, std::string_view b);

}  // namespace base
