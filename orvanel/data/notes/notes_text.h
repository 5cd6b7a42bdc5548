#pragma once
// Character counts of UTF-8 text as the notes library measures it: Unicode
// scalar values (lengths of previews, excerpts and id prefixes).

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanel::notes {

// The number of characters of valid UTF-8 text.
inline std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    n += (c & 0xC0) != 0x80;
  return n;
}

// The first `n` characters of valid UTF-8 text.
inline std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < s.size() && count < n; ++count) {
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
      ++pos;
  }
  return std::string(s.substr(0, pos));
}

}  // namespace orvanel::notes
