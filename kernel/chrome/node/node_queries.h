#pragma once
// Small questions the kernel and the host bridge ask of one node (native
// fields, presentations, forced colour schemes, inherited boolean
// attributes, fixed containers, children's ids), the upkeep of the arena's
// id index, and the resolution of SVG id references to the nearest element.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/style/parser.h"

namespace kernel::chrome {

bool flows_vertically(const arena::Arena& a, std::uint32_t slot);
bool has_native_text_field(const arena::Arena& a, std::uint32_t slot);
// "modal" 0, "popover" 1, "fullscreen" 2, else 255.
std::uint8_t presentation_kind(const arena::AttributeList& attributes);
bool length_has_percentage(const style::StyleLength& length);
// 1 true (or empty), 0 false, 2 unset: the nearest node with a usable value.
std::uint8_t inherited_boolean_attribute(const arena::Arena& a, std::uint32_t slot,
                                         arena::AttributeKey key);
style::Color text_color_value(const arena::Arena& a, std::uint32_t slot);
bool is_nested_text(const arena::Arena& a, std::uint32_t slot);
// Light 0, dark 1, follow the session 2.
std::uint8_t forced_dark(const arena::Arena& a, std::uint32_t slot);
struct FixedContainer {
  std::uint8_t kind = 0;  // 0 the top, 1 a bar, 2 a scrolling or clipping ancestor
  std::uint32_t external_id = 0;
  friend bool operator==(const FixedContainer&, const FixedContainer&) = default;
};
std::optional<FixedContainer> fixed_container_of(const arena::Arena& a, std::uint32_t slot);
std::vector<std::uint32_t> child_external_ids(const arena::Arena& a, std::uint32_t slot);
style::StyleValue computed_value_of(const arena::Arena& a, std::uint32_t slot, style::PropertyId p);

// Id index upkeep; the resolution cache is emptied on every change.
void update_id_index(arena::Arena& a, std::uint32_t slot, std::optional<std::string_view> old_id,
                     std::optional<std::string_view> new_id);
std::vector<std::uint32_t> id_index_lookup(const arena::Arena& a, std::string_view id);
// The external id of the node that `id` means when referred to from
// `referrer`: the nearest enclosing scope's first element in document order.
std::optional<std::uint32_t> resolve_id_reference(arena::Arena& a, std::uint32_t referrer,
                                                  std::string_view id);
std::vector<arena::NodeHandle> node_ids_for_keys(const arena::Arena& a, std::string_view id);

}  // namespace kernel::chrome
