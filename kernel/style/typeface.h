#pragma once
// Typeface texts (the font shorthand a theme token may hold) and font face
// references ("#" and a number).

#include <optional>
#include <string_view>
#include <utility>

namespace kernel::style {

struct TypefaceParts {
  std::string_view size;
  std::string_view style;        // "italic" or empty
  std::string_view weight;       // empty when absent
  std::string_view line_height;  // empty when absent
  std::string_view family;       // empty when absent
};
std::optional<TypefaceParts> parse_typeface(std::string_view text);
std::optional<unsigned> parse_face_reference(std::string_view text);
// The first word and the rest; words end at white space outside quotes and
// parentheses.
std::pair<std::string_view, std::string_view> next_typeface_word(std::string_view text);
// Before and after the first "/" outside quotes and parentheses.
std::pair<std::string_view, std::optional<std::string_view>> split_at_slash(std::string_view word);

}  // namespace kernel::style
