#pragma once
// A node's style with the inherited properties a reader needs filled in
// from ancestors, built-in sources and the root defaults; snapshots of every
// inherited value of a node and their differences; the nodes that carry
// control text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"

namespace kernel::chrome {

// The 61 inherited properties.
const style::PropertySet& inherited_set();

style::PropertySet own_property_set(const arena::Arena& a, std::uint32_t slot, const style::PropertySet& requested);
style::StyleRecord resolved_style(const arena::Arena& a, std::uint32_t slot, const style::PropertySet& requested);
style::StyleRecord resolved_style_with_weight(const arena::Arena& a, std::uint32_t slot,
                                              const style::PropertySet& requested);
bool builtin_sources_declare(const arena::Arena& a, std::uint32_t slot, style::PropertyId p);

// One value per inherited property, in property order.
struct InheritedValues {
  std::vector<std::pair<style::PropertyId, style::Field>> values;
};
InheritedValues resolve_inherited_values(const arena::Arena& a, std::uint32_t slot);
style::PropertySet inherited_values_diff(const InheritedValues& before, const InheritedValues& after);

struct ControlTextSnapshot {
  InheritedValues values;
  std::uint32_t slot = 0;
  std::optional<std::string> font_name;
};
std::vector<ControlTextSnapshot> control_text_nodes(const arena::Arena& a, std::uint32_t first, std::uint32_t end);

}  // namespace kernel::chrome
