#pragma once
// Keyword enums: the declared text of a keyword property becomes the
// keyword's position in its enum, and back.

#include <cstdint>
#include <optional>
#include <string_view>

#include "kernel/style/schema.gen.h"

namespace kernel::style {

inline constexpr std::uint8_t kNoKeyword = 255;    // enums of three or more values
inline constexpr std::uint8_t kNoPairKeyword = 2;  // two-valued enums

// The enum of a keyword property, if it has one.
std::optional<KeywordEnum> property_keyword_enum(PropertyId property);
// The enum value, or the no-match value (255, or 2 for a two-valued enum).
std::uint8_t parse_keyword(PropertyId property, std::string_view text);
std::string_view keyword_text(KeywordEnum e, std::uint8_t value);
std::uint8_t keyword_count(KeywordEnum e);
std::optional<std::uint8_t> keyword_value(KeywordEnum e, std::string_view text);

// The two flag properties read as words.
std::optional<std::uint8_t> parse_numeric_words(std::string_view text);
std::optional<std::uint8_t> parse_ligature_words(std::string_view text);

}  // namespace kernel::style
