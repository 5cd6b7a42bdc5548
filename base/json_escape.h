#pragma once
// The JSON `\u` escape: four hexadecimal digits naming a UTF-16 code unit. A
// leading surrogate must be followed by a second `\u` escape naming a trailing
// one; the pair stands for one code point above U+FFFF. Every JSON reader in
// the project reads the escape here and only words its faults its own way.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

namespace base {

enum class HexEscapeFault : unsigned char {
  End,             // the text ends before the escape does
  BadDigit,        // the byte at `at` is not a hexadecimal digit
  LoneSurrogate,   // a trailing surrogate first, or a leading one whose second
                   // escape is not a trailing one; `at` is that group's last digit
  NoSecondEscape,  // a leading surrogate followed by something other than
                   // `\u`; `at` is the byte that is not `\` or `u`
};

struct HexEscapeError {
  HexEscapeFault fault;
  std::size_t at;      // where the fault is found (the text's size for End)
  std::size_t digits;  // where the group of four digits being read starts
};

struct HexEscape {
  char32_t code_point;
  std::size_t end;  // the byte after the escape (after the second one of a pair)
};

struct HexEscapeOptions {
  // A plus sign may stand as the first of the four characters and counts
  // for nothing (so "+41" reads as 0x41), as a signed hexadecimal number
  // reader would take it.
  bool plus_sign_first = false;
  // A leading surrogate may start a pair. When false no surrogate stands at
  // all: a leading one is refused as a lone surrogate too, so an escaped
  // pair fails at its first escape.
  bool surrogate_pairs = true;
};

// The character a one-letter JSON escape stands for (after the backslash:
// `"`, `\\`, `/`, b, f, n, r, t); none for any other letter, `u` included.
inline std::optional<char> json_short_escape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return std::nullopt;
  }
}

// Reads the escape whose digits start at `digits` (the byte after `\u`).
std::expected<HexEscape, HexEscapeError> read_json_hex_escape(std::string_view text,
                                                              std::size_t digits,
                                                              HexEscapeOptions options = {});

}  // namespace base
