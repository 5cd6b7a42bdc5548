#pragma once
// The Unicode White_Space property over UTF-8 text: the ASCII blanks with
// vertical tab, NEL, no-break space and the wider spaces and separators.
// The property comes from ICU's character database.

#include <cstddef>
#include <string_view>
#include <vector>

namespace base {

// Whether the code point has the White_Space property.
bool is_white_space(char32_t cp);
// Byte length of the White_Space character that starts at `pos` (0 when there
// is none there, also past the end or at an ill-formed sequence).
std::size_t white_space_at(std::string_view s, std::size_t pos);
// Byte length of the White_Space character that ends at `end` (0 for none).
std::size_t white_space_before(std::string_view s, std::size_t end);

std::string_view trim_start_white_space(std::string_view s);
std::string_view trim_end_white_space(std::string_view s);
std::string_view trim_white_space(std::string_view s);

// The words between runs of White_Space, in order.
std::vector<std::string_view> split_white_space_words(std::string_view s);

}  // namespace base
