#pragma once
// Lines and words of grant text: lines cut at line feeds (a carriage return
// before one dropped), trimmed of Unicode white space, words cut at runs of it.
#include <string>
#include <string_view>
#include <vector>

#include "base/white_space.h"

namespace grants {

inline bool is_unicode_space(char32_t cp) { return base::is_white_space(cp); }

// The lines of `text`; the empty text after a final line feed is no line.
std::vector<std::string_view> grant_text_lines(std::string_view text);

inline std::string_view trim_unicode_space(std::string_view text) { return base::trim_white_space(text); }
inline std::string_view trim_leading_unicode_space(std::string_view text) {
  return base::trim_start_white_space(text);
}

// All white-space separated words of a line.
inline std::vector<std::string_view> grant_line_words(std::string_view line) {
  return base::split_white_space_words(line);
}

}  // namespace grants
