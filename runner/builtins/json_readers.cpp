#include "runner/builtins/json_readers.h"

#include <cstdint>

#include "base/json_escape.h"
#include "base/utf.h"
#include "runner/builtins/text_ops.h"

namespace runner {

namespace {

std::size_t skip_white_space(std::string_view s, std::size_t pos) {
  while (std::size_t n = white_space_at(s, pos))
    pos += n;
  return pos;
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
        // The first of the four characters may be a plus sign.
        auto escape = base::read_json_hex_escape(s, pos, {.plus_sign_first = true});
        if (!escape) return std::nullopt;
        pos = escape->end;
        char32_t cp = escape->code_point;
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
