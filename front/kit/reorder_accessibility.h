#pragma once
// How a node a reorder product makes draggable reads to assistive
// technology: a selectable button offering the product's reorder actions.
// With no reorder product linked no view is claimed and every answer is the
// platform's own.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front::kit::reorder_accessibility {

using Props = std::map<std::string, std::string>;

// A "view" with a non-empty "reorderFor", no "accessibilityRole", and no
// "semanticTag" other than "section" or "article".
bool is_reorder_container(std::string_view kind, const Props& props);

// "accessibilitySelected" is "true".
bool is_selected(const Props& props);

inline constexpr std::string_view kSelectedAttribute = "AXSelected";
inline constexpr std::string_view kButtonRole = "AXButton";

// The attribute names of a view: a claimed, selected view adds the selected
// attribute once.
std::vector<std::string> attribute_names(std::vector<std::string> names, bool claimed, const Props& props);

// The custom actions: those assigned through the setter (when any were),
// replaced by the reorder product's list when it gives one.
template <typename Action>
std::optional<std::vector<Action>> custom_actions(const std::optional<std::vector<Action>>& assigned,
                                                  const std::optional<std::vector<Action>>& reorder) {
  if (reorder) return reorder;
  return assigned;
}

}  // namespace front::kit::reorder_accessibility
