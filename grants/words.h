#pragma once
// Lines and words of grant text: lines cut at line feeds (a carriage return
// before one dropped), trimmed of Unicode white space, words cut at runs of it.
#include <string>
#include <string_view>
#include <vector>

namespace grants {

bool is_unicode_space(char32_t cp);

// The lines of `text`; the empty text after a final line feed is no line.
std::vector<std::string_view> grant_text_lines(std::string_view text);

std::string_view trim_unicode_space(std::string_view text);
std::string_view trim_leading_unicode_space(std::string_view text);

// All white-space separated words of a line.
std::vector<std::string_view> grant_line_words(std::string_view line);

}  // namespace grants
