#pragma once
// Typeface lists ("Helvetica Neue", Menlo, sans-serif): read into entries
// that are either a family name or a generic family keyword, and written in
// one canonical text.

#include <string>
#include <string_view>
#include <vector>

namespace kernel::style {

struct TypefaceEntry {
  bool family = true;  // false: a generic family keyword
  std::string text;
  friend bool operator==(const TypefaceEntry&, const TypefaceEntry&) = default;
};

// Whether the lower-case word is a generic family keyword (serif, system-ui,
// monospace, ...).
bool is_generic_family(std::string_view lower);

// Items split at commas outside quotes; a quoted item is a family as written
// inside its quotes, an unquoted generic keyword is generic (lower-cased), any
// other item a family whose words are joined by single spaces.
std::vector<TypefaceEntry> read_typeface_list(std::string_view text);

// The list lower-cased, families in double quotes, generics bare, joined by
// commas without spaces.
std::string normalize_typeface_list(std::string_view text);

}  // namespace kernel::style
