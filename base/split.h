// Splitting a text at every occurrence of one separator byte.
#pragma once

#include <string_view>
#include <vector>

namespace base {

// The pieces between separators, empty ones included: "a,,b" gives
// {"a", "", "b"}, "" gives {""}.
inline std::vector<std::string_view> split_fields(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace base
