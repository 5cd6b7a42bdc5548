#include "grants/words.h"

namespace grants {
namespace {

// The code point at `pos` when it is valid UTF-8, with its length; an
// ill-formed byte is taken alone as a non-space.
char32_t peek(std::string_view s, std::size_t pos, std::size_t& len) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  unsigned char c = b(0);
  len = 1;
  if (c < 0x80) return c;
  std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (need == 0 || pos + need > s.size()) return 0xFFFD;
  char32_t cp = c & (0x3F >> (need - 1));
  for (std::size_t i = 1; i < need; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  len = need;
  return cp;
}

// The byte length of the white space at `pos`, 0 when none.
std::size_t space_at(std::string_view s, std::size_t pos) {
  std::size_t len = 0;
  char32_t cp = peek(s, pos, len);
  return is_unicode_space(cp) ? len : 0;
}

}  // namespace

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::vector<std::string_view> grant_text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string_view trim_leading_unicode_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t n = space_at(text, pos);
    if (n == 0) break;
    pos += n;
  }
  return text.substr(pos);
}

std::string_view trim_unicode_space(std::string_view text) {
  text = trim_leading_unicode_space(text);
  // Walk forward, remembering where the last non-space ended.
  std::size_t pos = 0, end = 0;
  while (pos < text.size()) {
    std::size_t n = space_at(text, pos);
    if (n) {
      pos += n;
    } else {
      std::size_t len = 0;
      peek(text, pos, len);
      pos += len;
      end = pos;
    }
  }
  return text.substr(0, end);
}

std::vector<std::string_view> grant_line_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t n = space_at(line, pos);
    if (n) { pos += n; continue; }
    std::size_t start = pos;
    while (pos < line.size() && space_at(line, pos) == 0) {
      std::size_t len = 0;
      peek(line, pos, len);
      pos += len;
    }
    words.push_back(line.substr(start, pos - start));
  }
  return words;
}

}  // namespace grants
