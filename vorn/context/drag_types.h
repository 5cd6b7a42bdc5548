#pragma once
// The app's own drag data types: texts "x-loram/{name}" that its drags set
// ("dataTransferType") or its drops accept ("dropAccept", a comma-separated
// list of tokens), collected into one sorted set for the front end.
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vorn {

enum class DragProperty : unsigned char { DataTransferType, DropAccept, Other };

bool is_custom_drag_type(std::string_view text);

enum class DropTokenKind : unsigned char { PlainText, UriList, Files, MediaWildcard, MediaType, Extension, Custom };

struct DropToken {
  DropTokenKind kind;
  std::string text;  // a wildcard keeps its top-level type
  auto operator<=>(const DropToken&) const = default;
};

// The accepted tokens, without duplicates, or nothing for a refused list. An
// empty or blank text, and "none" alone, are valid and empty.
std::optional<std::set<DropToken>> parse_drop_accept(std::string_view text);

void collect_custom_drag_types(std::set<std::string>& types, DragProperty property, std::string_view text);

}  // namespace vorn
