#include "host/svg-file/unicode_space.h"

#include "base/utf.h"

namespace svg_file {

bool unicode_ws(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_ws(std::string_view t) {
  while (!t.empty()) {
    std::size_t pos = 0;
    if (!unicode_ws(base::decode_utf8(t, pos))) break;
    t.remove_prefix(pos);
  }
  while (!t.empty()) {
    std::size_t start = t.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    if (!unicode_ws(base::decode_utf8(t, pos))) break;
    t.remove_suffix(t.size() - start);
  }
  return t;
}

}  // namespace svg_file
