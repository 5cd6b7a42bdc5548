#pragma once
// One change to the document, as the runtime hands it to the open commit.
// A batch is an ordered list of these; the commit validates the whole batch
// before it applies any of it.

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "kernel/arena/node.h"
#include "kernel/style/value.h"

namespace kernel::style {
struct StyleRecord;
}

namespace kernel::doc {

enum class ViewOpKind : std::uint8_t {
  CreateView = 0,
  DestroyView = 1,
  SetProp = 2,
  ClearProp = 3,
  SetStyle = 4,
  ClearStyle = 5,
  SetChildren = 6,
  AttachRoot = 7,
  SetLooks = 8,
};
inline constexpr unsigned kViewOpKindCount = 9;

// "CreateView" .. "SetLooks"; empty past the table.
inline std::string_view view_op_kind_name(unsigned kind) {
  constexpr std::string_view kNames[kViewOpKindCount] = {
      "CreateView", "DestroyView", "SetProp",    "ClearProp", "SetStyle",
      "ClearStyle", "SetChildren", "AttachRoot", "SetLooks"};
  return kind < kViewOpKindCount ? kNames[kind] : std::string_view{};
}

// A node's per-state look row; declared with the code that applies looks.
struct LookRow;

struct ViewOp {
  ViewOpKind kind = ViewOpKind::CreateView;
  // CreateView: the new node's kind. ClearStyle: which declared properties a
  // cleared property must have.
  std::uint8_t node_byte = 0;
  arena::AttributeKey prop = 0;  // SetProp, ClearProp
  std::uint32_t id = 0;          // the node's external id
  std::variant<std::monostate,
               arena::AttributeValue,              // SetProp
               const style::StyleRecord*,          // SetStyle
               style::PropertySet,                 // ClearStyle
               std::span<const std::uint32_t>,     // SetChildren: child ids
               std::span<const LookRow>>           // SetLooks
      payload;
};

}  // namespace kernel::doc
