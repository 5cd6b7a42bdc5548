#pragma once
// SVG's own dialect of the `filter` and `clip-path` texts, read for the style
// parser: a filter list where url(#id) may stand between CSS filter
// functions, and a clip path that is a reference to a clipPath element or a
// basic shape. `install_svg_style_readers` installs both readers into the
// style parser once per process.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/chrome/filter_text.h"
#include "kernel/style/readers.h"
#include "motion/clip.h"

namespace kernel::svg {

inline constexpr std::size_t kMaxFilterFunctions = 4096;

// None refuses the whole text; "none" and an empty text give the empty list.
std::optional<std::vector<kernel::chrome::FilterFunction>> parse_svg_filter_text(std::string_view text);

// A reference to an element by id, or a clip shape.
using SvgClipPath = std::variant<std::string, motion::ClipValue>;
std::optional<SvgClipPath> parse_svg_clip_path_text(std::string_view text);

struct SvgFilterListValue final : kernel::style::FilterValue {
  std::vector<kernel::chrome::FilterFunction> items;
};
struct SvgClipPathValue final : kernel::style::ClipPathValue {
  SvgClipPath clip;
};

// Installs the two readers once for the process; later calls do nothing.
void install_svg_style_readers();

}  // namespace kernel::svg
