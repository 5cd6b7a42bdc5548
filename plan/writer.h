#pragma once
// Writing a plan back as an image that reads into the same plan.

#include <cstdint>
#include <vector>

#include "plan/plan.h"

namespace plan {

// The image of a validated plan. Pure: one pass into one buffer. A string
// index that does not resolve stops the runtime; validated plans have none.
std::vector<std::uint8_t> write_plan(const Plan& plan);

}  // namespace plan
