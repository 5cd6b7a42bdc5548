#pragma once
// The two checks the reference validation hands over to: the code check of one
// code slice and the cross-table rules. They live with the function table and
// the semantic checks; this header declares only what the validation calls.
// (To be replaced by those checks' own headers once they are in the tree.)

#include <cstdint>
#include <expected>

#include "plan/error.h"

namespace plan {

struct Plan;

// Checks the code slice (offset, length), which lies inside the code blob.
std::expected<void, CodeError> validate_code_slice(const Plan& plan, std::uint32_t offset,
                                                   std::uint32_t length);

// The cross-table rules, run last by the reference validation.
std::expected<void, PlanLoadError> validate_plan_semantics(const Plan& plan);

}  // namespace plan
