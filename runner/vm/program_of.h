#pragma once
// The virtual machine's view of a loaded plan.

#include <optional>
#include <string_view>

#include "plan/plan.h"
#include "runner/vm/program.h"

namespace runner {

// Borrows from `plan`, which must outlive the result.
VmPlan vm_plan_of(const plan::Plan& plan);

// The message pattern for a locale and key: the named locale's texts first,
// then the first (fallback) locale's; keys are binary-searched by their bytes.
std::optional<std::string_view> lookup_message(const plan::Plan& plan, std::string_view locale,
                                               std::string_view key);

}  // namespace runner
