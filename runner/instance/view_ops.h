#pragma once
// The view operations instance work appends to the runner's pending list;
// the document commit applies them in order.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "runner/instance/props.h"
#include "runner/plan_index/plan_index.h"

namespace runner {

struct CreateView {
  std::uint8_t kind = 0;
  std::uint32_t id = 0;
};
struct DestroyView {
  std::uint32_t id = 0;
};
struct SetProp {
  std::uint16_t key = 0;  // the storage key
  std::uint32_t id = 0;
  PropValue value;
};
struct ClearProp {
  std::uint16_t key = 0;
  std::uint32_t id = 0;
};
// Withdraws style properties; `flag` says whether the binding was written.
struct ClearStyle {
  std::uint8_t flag = 0;
  std::uint32_t id = 0;
  plan_index::PropertySet properties{};
};
struct SetChildren {
  std::uint32_t id = 0;  // 0 for the view root
  std::vector<std::uint32_t> children;
};
using ViewOp = std::variant<CreateView, DestroyView, SetProp, ClearProp, ClearStyle, SetChildren>;

std::string view_op_text(const ViewOp& op);

// The set holding one style property.
plan_index::PropertySet property_set_of(std::uint16_t property);
bool property_set_has(const plan_index::PropertySet& set, std::uint16_t property);

}  // namespace runner
