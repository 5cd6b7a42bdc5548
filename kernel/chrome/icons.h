#pragma once
// The built-in icon set: 115 icons, each with a platform symbol name and a
// fallback drawing in a 24 by 24 view box, named by short words and by 265
// aliases (platform symbol names and web icon-font names; dots and
// underscores read as hyphens).

#include <optional>
#include <span>
#include <string_view>

namespace kernel::chrome {

struct IconSpec {
  std::string_view symbol;
  std::string_view path;  // SVG path data in "0 0 24 24"
  bool filled = false;    // a filled shape; else a line drawing to stroke
  bool mirrored = false;  // drawn mirrored in right-to-left layouts
  friend bool operator==(const IconSpec&, const IconSpec&) = default;
};

// The canonical name of an alias; none for any other text.
std::optional<std::string_view> canonical_icon_name(std::string_view name);
// The spec of a canonical name (not normalised); none for any other text.
std::optional<IconSpec> icon_spec(std::string_view name);
std::span<const std::string_view> icon_names();
// The spec of an icon text as every user combines the two lookups.
std::optional<IconSpec> icon_for_text(std::string_view text);

}  // namespace kernel::chrome
