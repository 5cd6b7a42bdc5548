#include "front/kit/reorder_accessibility.h"

namespace front::kit::reorder_accessibility {

bool is_reorder_container(std::string_view kind, const Props& props) {
  if (kind != "view") return false;
  auto reorder = props.find("reorderFor");
  if (reorder == props.end() || reorder->second.empty()) return false;
  if (props.contains("accessibilityRole")) return false;
  auto tag = props.find("semanticTag");
  return tag == props.end() || tag->second == "section" || tag->second == "article";
}

bool is_selected(const Props& props) {
  auto it = props.find("accessibilitySelected");
  return it != props.end() && it->second == "true";
}

std::vector<std::string> attribute_names(std::vector<std::string> names, bool claimed, const Props& props) {
  if (claimed && is_selected(props) && std::find(names.begin(), names.end(), kSelectedAttribute) == names.end())
    names.emplace_back(kSelectedAttribute);
  return names;
}

}  // namespace front::kit::reorder_accessibility
