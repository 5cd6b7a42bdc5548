#pragma once
// The instance registry (ids, the id map, per-node counters, lists of new
// instances for other runner code) and the read-only questions instance work
// asks of node and binding rows.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/instance/instance.h"

namespace runner {

inline constexpr std::string_view kViewIdsExhausted = "the session exhausted its view ids";

// A recycled id when one waits, else a new one; ids are never 0.
std::expected<std::uint32_t, InstanceError> next_instance_id(InstanceRegistry& registry);
// Records the id's node and puts it on the lists it belongs to.
void register_instance(InstanceRunner& runner, std::uint32_t id, std::uint32_t node_row);
// Forgets a retired instance: its id and its per-instance records.
void unregister_instance(InstanceRunner& runner, std::uint32_t id);

// Removes an instance's decorationStyles record, releasing its hold on the
// wide colours.
void remove_decoration_styles(InstanceRunner& runner, std::uint32_t id);

// The static style cache key of a node: one descriptor per style binding, in
// binding order; none when the node has no style binding or one that cannot
// be shared (a binding with a slot, or an animation or view transition).
std::optional<std::vector<StyleDescriptor>> static_style_key(const InstanceRunner& runner,
                                                             std::uint32_t node_row);
const StaticStyleEntry* lookup_static_style(const InstanceRunner& runner,
                                            const std::vector<StyleDescriptor>& key);
// Stores an entry, replacing one under an equal key.
void insert_static_style(InstanceRunner& runner, std::vector<StyleDescriptor> key,
                         StaticStyleEntry entry);

// Nodes whose accessibilityRole is the constant "tabpanel" under a
// navigationKey container that also has navigationBack; sorted.
std::vector<std::uint32_t> tabpanel_nodes(const plan::Plan& plan);
// Nodes with a navigationKey and no navigationBack under such a container.
std::vector<std::uint32_t> navigation_nodes(const plan::Plan& plan);

bool node_has_prop(const plan::Plan& plan, std::uint32_t node, std::uint16_t key);
// The node that owns this one, and whether an `each` region was crossed.
std::optional<std::pair<std::uint32_t, bool>> owner_node_of(const plan::Plan& plan,
                                                            std::uint32_t node);
std::optional<std::string_view> node_const_text_prop(const plan::Plan& plan, std::uint32_t node,
                                                     std::uint16_t key);
// The last style binding of the key whose presence bit is set (relative to
// the node's first binding).
std::optional<std::uint32_t> find_style_binding(const plan::Plan& plan, plan::RowRange bindings,
                                                std::uint64_t presence,
                                                const std::vector<std::uint8_t>* presence_bytes,
                                                std::uint16_t key);
// The current value of the element's binding `i` (relative to its node).
std::optional<plan::Value> binding_value(const Instance& element, const InstanceRunner& runner,
                                         std::uint32_t i);

// A prop (style false) or style binding's current value by key, the latest
// binding first; an empty option is the answer only when nothing else is set.
std::optional<plan::Value> node_prop_value(const Instance& element, const InstanceRunner& runner,
                                           bool style, std::uint16_t key);

}  // namespace runner
