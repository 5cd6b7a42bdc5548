#include "runner/turn/creation_steps.h"

#include <algorithm>

#include "runner/turn/rows.h"

namespace runner {

std::vector<std::string> keeping_resource_names(const plan::Plan& plan) {
  std::vector<std::string> names;
  std::vector<std::string> transient;
  for (const plan::ResourceRow& row : plan.resources)
    (row.transient ? transient : names).emplace_back(plan::expect_plan_string(plan, row.name));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // A name that some transient row carries keeps nothing.
  std::erase_if(names, [&](const std::string& n) {
    return std::find(transient.begin(), transient.end(), n) != transient.end();
  });
  return names;
}

std::vector<std::string> TurnCreationSteps::orphan_kept_keys(const plan::Plan& plan,
                                                             std::span<const std::string> keys) {
  const std::vector<std::string> keeping = keeping_resource_names(plan);
  return runner::orphan_kept_keys(keys, keeping);
}

}  // namespace runner
