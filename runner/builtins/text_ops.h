#pragma once
// Text operations that plan code sees in UTF-16 terms over UTF-8 storage:
// positions, lengths, cuts and searches are counted in UTF-16 code units, and a
// cut through a character outside the Basic Multilingual Plane leaves U+FFFD
// for the surviving half. Every function here takes valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/white_space.h"
#include "plan/value.h"
#include "runner/vm/limits.h"

namespace runner {

// Unicode White_Space, shared with the rest of the program.
using base::trim_start_white_space;
using base::trim_white_space;
using base::white_space_at;
using base::white_space_before;

// Positions past the length, or negative ones counting from the end, as
// `slice` reads them: truncated toward zero, NaN as 0, clamped to [0, length].
std::uint64_t clamp_position(double position, std::uint64_t length);

// `slice` over UTF-16 positions (already clamped).
std::string utf16_slice(std::string_view s, std::uint64_t start, std::uint64_t end);
// UTF-16 position of the first occurrence of `needle`, -1 when there is none.
double utf16_index_of(std::string_view s, std::string_view needle);
// One text per UTF-16 code unit (a supplementary character gives two U+FFFD).
std::vector<std::string> split_utf16_units(std::string_view s);
// Cut at every occurrence of a non-empty separator, from the left.
std::vector<std::string_view> split_on(std::string_view s, std::string_view separator);

// `replaceAll` with "$$", "$&", "$`" and "$'" in the replacement. None when the
// result would pass the text limit.
std::optional<std::string> replace_all(std::string_view s, std::string_view pattern,
                                       std::string_view replacement);

// HTML text escaping of the five special characters.
std::string escape_html_text(std::string_view s);
// Keeps what a style value may hold: ASCII letters and digits, " #.,%-/()" and
// every character from U+00A0 up.
std::string css_value_text(std::string_view s);
// Percent-encodes every byte except ASCII letters, digits and - _ . ! ~ * ' ( ).
std::string encode_uri_component(std::string_view s);

// Unicode default full case mapping (final sigma applied when lower-casing);
// none when the result would be longer than `limit` bytes. The length is
// computed before the text is built.
std::optional<std::string> lower_case_bounded(std::string_view s, std::size_t limit);
std::optional<std::string> upper_case_bounded(std::string_view s, std::size_t limit);

// Appends a plain value's text: a text as it is, a number as the script
// writes it, a bool as true or false. False for any other value.
bool append_plain_text(const plan::Value& v, std::string& out);

}  // namespace runner
