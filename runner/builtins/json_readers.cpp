#include "runner/builtins/json_readers.h"

#include <cstdint>

#include "base/utf.h"
#include "runner/builtins/text_ops.h"

namespace runner {

namespace {

std::size_t skip_white_space(std::string_view s, std::size_t pos) {
  while (std::size_t n = white_space_at(s, pos))
    pos += n;
  return pos;
}

// Reads four characters of a code escape: exactly four bytes of hexadecimal
// digits, the first of which may be a plus sign followed by three digits.
std::optional<std::uint32_t> read_hex4(std::string_view s, std::size_t pos) {
  if (pos + 4 > s.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = s[pos + i];
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else if (c == '+' && i == 0) {
      continue;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::string_view> json_member_raw(std::string_view text, std::string_view key) {
  std::size_t pos = skip_white_space(text, 0);
  if (pos >= text.size() || text[pos] != '{' || pos + 1 >= text.size()) return std::nullopt;
  ++pos;
  std::size_t depth = 1;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '"') {
      std::size_t start = pos + 1;
      std::size_t i = start;
      while (i < text.size() && text[i] != '"')
        i += text[i] == '\\' ? 2 : 1;
      if (i >= text.size()) return std::nullopt;
      pos = i + 1;
      if (depth == 1 && text.substr(start, i - start) == key) {
        std::size_t after = skip_white_space(text, pos);
        if (after < text.size() && text[after] == ':') {
          return text.substr(skip_white_space(text, after + 1));
        }
      }
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 1) return std::nullopt;
      --depth;
    }
    ++pos;
  }
  return std::nullopt;
}

std::optional<std::string> json_string_member(std::string_view text, std::string_view key) {
  std::optional<std::string_view> raw = json_member_raw(text, key);
  if (!raw || raw->size() < 2 || (*raw)[0] != '"') return std::nullopt;
  std::string_view s = *raw;
  std::string out;
  std::size_t pos = 1;
  while (pos < s.size()) {
    char c = s[pos];
    if (c == '"') return out;
    if (c != '\\') {
      out.push_back(c);
      ++pos;
      continue;
    }
    if (pos + 1 >= s.size()) return std::nullopt;
    char e = s[pos + 1];
    pos += 2;
    switch (e) {
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        std::optional<std::uint32_t> unit = read_hex4(s, pos);
        if (!unit) return std::nullopt;
        pos += 4;
        char32_t cp = *unit;
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) return std::nullopt;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
          if (pos + 2 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return std::nullopt;
          std::optional<std::uint32_t> low = read_hex4(s, pos + 2);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
          pos += 6;
          cp = 0x10000 + (*unit - 0xD800) * 0x400 + (*low - 0xDC00);
        }
        base::append_utf8(out, cp);
        break;
      }
      default:
        // Any other escaped byte stands for itself (a multi-byte character
        // continues with its remaining bytes as ordinary ones).
        out.push_back(e);
    }
  }
  return std::nullopt;
}

}  // namespace runner
