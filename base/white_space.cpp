#include "base/white_space.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace base {

namespace {

bool is_ascii_white_space(unsigned char b) {
  return (b >= 0x09 && b <= 0x0D) || b == 0x20;
}

}  // namespace

bool is_white_space(char32_t cp) {
  return cp <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(cp));
}

std::size_t white_space_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return is_ascii_white_space(b) ? 1 : 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  auto length = static_cast<std::int32_t>(s.size() - pos < 4 ? s.size() - pos : 4);
  std::int32_t i = 0;
  UChar32 cp = 0;
  U8_NEXT(bytes + pos, i, length, cp);
  if (cp < 0 || !u_isUWhiteSpace(cp)) return 0;
  return static_cast<std::size_t>(i);
}

std::size_t white_space_before(std::string_view s, std::size_t end) {
  if (end == 0 || end > s.size()) return 0;
  auto b = static_cast<unsigned char>(s[end - 1]);
  if (b < 0x80) return is_ascii_white_space(b) ? 1 : 0;
  // White_Space characters above ASCII take two or three bytes.
  for (std::size_t len = 2; len <= 3 && len <= end; ++len)
    if (white_space_at(s, end - len) == len) return len;
  return 0;
}

std::string_view trim_start_white_space(std::string_view s) {
  std::size_t start = 0;
  while (std::size_t n = white_space_at(s, start))
    start += n;
  return s.substr(start);
}

std::string_view trim_end_white_space(std::string_view s) {
  std::size_t end = s.size();
  while (std::size_t n = white_space_before(s, end))
    end -= n;
  return s.substr(0, end);
}

std::string_view trim_white_space(std::string_view s) {
  return trim_end_white_space(trim_start_white_space(s));
}

std::vector<std::string_view> split_white_space_words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (std::size_t n = white_space_at(s, i))
      i += n;
    std::size_t start = i;
    while (i < s.size() && !white_space_at(s, i))
      ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

}  // namespace base
