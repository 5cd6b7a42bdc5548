#pragma once
// Unicode text helpers shared by matching and search: the one folding that
// makes comparisons blind to case, accents and full-width forms, full
// lower-casing, white-space trimming and the letter-or-digit test. Unicode
// tables come from ICU.

#include <string>
#include <string_view>

namespace orvanel::records {

// Per character: combining marks of the five combining blocks dropped,
// U+3000 to a space and full-width ASCII forms to ASCII, the full lower-case
// mapping taken, then 97 accented Latin letters and ligatures folded to ASCII
// letters (à -> a, æ -> ae, ß -> ss ...). Marks produced by lower-casing stay.
std::string fold_unicode(std::string_view text);

// Full Unicode lower-casing of a whole text (İ -> i + U+0307).
std::string to_lower_unicode(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_unicode_space(std::string_view text);

// Unicode Alphabetic property, or general category Number (Nd, Nl, No).
bool is_alphanumeric(char32_t c);
bool is_unicode_space(char32_t c);

}  // namespace orvanel::records
