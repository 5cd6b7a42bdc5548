#pragma once
// Case conversion of UTF-8 text by the full Unicode case mappings (one
// character may become up to three), bounded: the conversion gives up as
// soon as the result would pass the byte limit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kernel::svg {

std::optional<std::string> bounded_lowercase(std::string_view text, std::size_t limit);
std::optional<std::string> bounded_uppercase(std::string_view text, std::size_t limit);

}  // namespace kernel::svg
