#pragma once
// Lenient readers of single top-level members of small JSON object texts, as
// requests carry their arguments. They never build a document and never fail
// except by answering none.

#include <optional>
#include <string>
#include <string_view>

namespace runner {

// The tail of `text` that starts at the value of the first top-level member
// named `key` (compared byte for byte, no unescaping), running to the end of
// the input.
std::optional<std::string_view> json_member_raw(std::string_view text, std::string_view key);

// The member's string value with its escapes decoded; none when the member is
// missing, not a string, or the string is malformed.
std::optional<std::string> json_string_member(std::string_view text, std::string_view key);

}  // namespace runner
