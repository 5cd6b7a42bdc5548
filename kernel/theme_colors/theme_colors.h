#pragma once
// The application's named theme colours, held per thread, and the style
// services built on them: a colour text read for the light and the dark
// appearance (theme names resolved), and the rewriting of color-mix()
// expressions in style text into the colours they evaluate to.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color/color.h"

namespace kernel::theme_colors {

struct ThemeColorEntry {
  std::string name;
  bool ignore_case = false;  // the name matches without regard to ASCII case
  // One CSS colour, or "light-dark(" light "," dark ")".
  std::string value;
};
using ThemeColorTable = std::vector<ThemeColorEntry>;

// Replaces this thread's table; the previous one is released when its last
// holder lets go. Installing while this thread reads the table is a fault.
void install_theme_colors(std::shared_ptr<const ThemeColorTable> table);

// A colour for each appearance; a side is empty where the text gives no
// concrete colour (a system role, a platform colour, text that does not read).
struct ThemeColor {
  std::optional<color::AbsoluteColor> light, dark;
};
// Reads a colour text, resolving theme names when allowed. A theme colour
// whose value names another theme colour is not looked up a second time.
std::optional<ThemeColor> theme_color(std::string_view text, bool allow_theme_names);

// The text with every color-mix() expression that evaluates replaced by its
// colour ("light-dark(a, b)" when the appearances differ); none when nothing
// was replaced. url(), var() and platform colour blocks are copied unread.
std::optional<std::string> rewrite_theme_colors(std::string_view text);

}  // namespace kernel::theme_colors
