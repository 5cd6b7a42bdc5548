#pragma once
// The lowering stage of the SVG import: elements become kernel SVG nodes,
// their resolved entries props and style, their character data text props
// and anonymous spans. Elements are counted and nesting is bounded.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/svg-file/css.h"
#include "host/svg-file/import.h"

namespace svg_file {

inline constexpr std::uint64_t kMaxLoweredElements = 50000;
inline constexpr std::size_t kMaxLoweredDepth = 128;

struct LoweringContext {
  std::vector<ImportOp> ops;
  std::vector<std::string> notices;
  StyleSheets sheets;
  std::vector<std::vector<kernel::style::TypefaceEntry>> families;
  std::vector<bool> id_holders;
  bool id_holders_ready = false;
  std::uint64_t element_count = 0;
  std::uint32_t next_id = 1;
  bool has_text = false;

  void notice(std::string text);
};

struct Classified {
  bool dropped = false;
  NodeKind kind = NodeKind::SvgGroup;
  bool conditional = false;
  std::string_view reason;  // a drop's notice reason; empty: dropped silently
};

// The element's name without an `svg:` prefix; empty for any other prefix.
std::string_view local_name(std::string_view name);
Classified classify_element(std::string_view local, const std::vector<std::pair<std::string, std::string>>& attributes,
                            bool has_parent);

struct ParentInfo {
  std::string_view name;  // as written
  NodeKind kind;
};
struct Lowered {
  std::uint32_t id = 0;
  NodeKind kind = NodeKind::SvgGroup;
  bool drawn = true;
};

// Past the element that starts at `i`: past its end tag, or past the
// start of a self-closing element.
std::size_t skip_element(const std::vector<XmlEvent>& events, std::size_t i);

// Lowers the element at `index` (a start element) and moves `index` past it.
std::expected<std::optional<Lowered>, SvgImportError> lower_element(LoweringContext& ctx, const std::vector<XmlEvent>& events,
                                                                   std::size_t& index, std::optional<ParentInfo> parent,
                                                                   std::size_t depth, int inherited_weight);

// A `font-family` value read as a family list, or none (a keyword such as
// inherit, or text that is not a list).
std::optional<std::vector<kernel::style::TypefaceEntry>> read_family_list(std::string_view value);

}  // namespace svg_file
