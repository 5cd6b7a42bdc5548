#include "base/json_escape.h"

#include <cstdint>

namespace base {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::expected<std::uint32_t, HexEscapeError> read_unit(std::string_view text, std::size_t digits,
                                                       HexEscapeOptions options) {
  if (text.size() < 4 || digits > text.size() - 4)
    return std::unexpected(HexEscapeError{HexEscapeFault::End, text.size(), digits});
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = text[digits + i];
    if (i == 0 && c == '+' && options.plus_sign_first) continue;
    const int d = hex_digit(c);
    if (d < 0) return std::unexpected(HexEscapeError{HexEscapeFault::BadDigit, digits + i, digits});
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

bool is_leading(std::uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_trailing(std::uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::expected<HexEscape, HexEscapeError> read_json_hex_escape(std::string_view text,
                                                              std::size_t digits,
                                                              HexEscapeOptions options) {
  auto unit = read_unit(text, digits, options);
  if (!unit) return std::unexpected(unit.error());
  if (is_trailing(*unit) || (!options.surrogate_pairs && is_leading(*unit)))
    return std::unexpected(HexEscapeError{HexEscapeFault::LoneSurrogate, digits + 3, digits});
  std::size_t pos = digits + 4;
  if (!is_leading(*unit)) return HexEscape{static_cast<char32_t>(*unit), pos};

  for (char expected : {'\\', 'u'}) {
    if (pos == text.size())
      return std::unexpected(HexEscapeError{HexEscapeFault::End, pos, digits});
    if (text[pos] != expected)
      return std::unexpected(HexEscapeError{HexEscapeFault::NoSecondEscape, pos, digits});
    ++pos;
  }
  auto low = read_unit(text, pos, options);
  if (!low) return std::unexpected(low.error());
  if (!is_trailing(*low))
    return std::unexpected(HexEscapeError{HexEscapeFault::LoneSurrogate, pos + 3, pos});
  const auto cp = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
  return HexEscape{static_cast<char32_t>(cp), pos + 4};
}

}  // namespace base
