#pragma once
// The SVG import: the bytes of an SVG file become the kernel view operations
// that build one `Svg` node with its SVG children inside a plain `View`,
// plus notices telling what of the file is not drawn.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/svg-file/root.h"
#include "host/svg-file/xml.h"
#include "kernel/arena/node.h"
#include "kernel/style/computed.h"
#include "kernel/style/typeface_list.h"

namespace svg_file {

using kernel::arena::NodeKind;

enum class ImportOpKind : std::uint8_t { CreateView, SetProp, SetStyle, SetChildren, AttachRoot };

// A prop value of the prop's kind: text, boolean, integer or number.
using PropValue = std::variant<std::string, bool, std::int64_t, double>;

struct ImportOp {
  ImportOpKind kind = ImportOpKind::CreateView;
  std::uint32_t id = 0;
  NodeKind node_kind = NodeKind::View;                         // CreateView
  std::uint16_t prop = 0;                                      // SetProp
  PropValue value;                                             // SetProp
  std::shared_ptr<const kernel::style::StyleRecord> style;     // SetStyle
  std::vector<std::uint32_t> children;                         // SetChildren
};

inline constexpr std::size_t kMaxNotices = 256;
// A `font-family` style value refers to families[i] by the number i + 8.
inline constexpr std::uint32_t kFamilyListBase = 8;

struct ImportedSvg {
  std::vector<ImportOp> ops;
  std::vector<std::string> notices;
  std::vector<std::vector<kernel::style::TypefaceEntry>> families;
  RootSize size;
  std::uint32_t root = 0;
  std::uint32_t svg = 0;
  bool has_text = false;
};

std::expected<ImportedSvg, SvgImportError> import_svg(std::string_view bytes);

}  // namespace svg_file
