#pragma once
// White space as the SVG importer reads it: the Unicode White_Space code
// points, and trimming them from both ends of UTF-8 text.

#include <string_view>

namespace svg_file {

bool unicode_ws(char32_t c);
// `t` without the white space at its start and end. Meant for valid UTF-8;
// at an ill-formed sequence it stops as at any other character.
std::string_view trim_unicode_ws(std::string_view t);

}  // namespace svg_file
