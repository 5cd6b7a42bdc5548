#pragma once
// The cross-table rules that the reference validation runs last. They live
// with the semantic checks; this header declares only what the validation
// calls. (To be replaced by that check's own header once it is in the tree.)

#include <expected>

#include "plan/error.h"

namespace plan {

struct Plan;

// The cross-table rules, run last by the reference validation.
std::expected<void, PlanLoadError> validate_plan_semantics(const Plan& plan);

}  // namespace plan
